#pragma once
// Precompiled once for every test program: parsing JUCE and GoogleTest is most of what a test
// source costs to compile. Only what tests include anyway belongs here.

#include "JucePch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
