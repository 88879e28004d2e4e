#pragma once
// The measured HRTF sets' data, written by tools/hrirgen: per set one delay per stored
// direction (samples at 44.1 kHz, positive delays the left ear) and per direction the left
// ear's 128 taps followed by the right ear's.

extern const float kemarItd[65];
extern const float kemarCoeffs[16640];
extern const float humanItd[89];
extern const float humanCoeffs[22784];
extern const float human2Itd[72];
extern const float human2Coeffs[18432];
