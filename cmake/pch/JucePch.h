#pragma once
// Precompiled once for the libraries whose sources include most of JUCE (the plug-in and
// editor layers, the products' windows, the hosts): parsing it is most of what such a source
// costs to compile. Only what those sources include anyway belongs here.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
