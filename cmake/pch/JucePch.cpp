// The target that compiles the libraries' precompiled header (JucePch.h).
