// A host may set a locale whose decimal point is a comma. Numbers in the files the panner and
// the spectrum matcher read (and write) keep their '.' whatever that locale is.

#include "HrtfSet.h"
#include "HrtfTestFiles.h"
#include "KvUtils.h"
#include "LocaleSupport.h"
#include "SpectFile.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace sv7test;

using kvtest::DecimalCommaLocale;

TEST (DecimalCommaLocaleTest, FileNumbersReadWithAPointUnderADecimalCommaLocale)
{
    const DecimalCommaLocale locale;
    if (! locale.active)
        GTEST_SKIP() << "no locale with a decimal comma installed";

    {
        SCOPED_TRACE ("NumberScanner");
        NumberScanner scanner;
        const char* cursor = "1.5 -2.25e1";
        float a = 0.0f, b = 0.0f;
        EXPECT_TRUE (scanner.scanFloat (cursor, a) && scanner.scanFloat (cursor, b));
        EXPECT_EQ (a, 1.5f);
        EXPECT_EQ (b, -22.5f);
    }

    const std::string dir = kvtest::scratchDir ("sv7-comma").getFullPathName().toStdString();
    {
        SCOPED_TRACE ("HRTF info delays");
        const std::string path = dir + "/set";
        writeText (hrtfInfoPath (path), "44100 1 2 3 4 0\n0\n2\n1.5\n-0.25\n");
        const uint8_t zeros[2 * 8 * 4] = {};
        writeBytes (path, zeros, sizeof (zeros));
        HrtfSet set;
        ASSERT_TRUE (set.load (path.c_str())) << set.errorText;
        EXPECT_EQ (set.itd, (std::vector<float> { 1.5f, -0.25f }));
    }
    {
        SCOPED_TRACE ("spectrum file");
        const std::string path = dir + "/spect.txt";
        writeText (path, "sampRate: 44100.5\nfftLen: 4\nformat: RawMagSquared\ndata:\n1.5\n0.25\n1e-10\n");
        SpectFile read;
        ASSERT_TRUE (read.read (path.c_str()).isOk());
        EXPECT_EQ (read.sampRate, 44100.5f);
        EXPECT_EQ (read.data, (std::vector<float> { 1.5f, 0.25f, 1e-10f }));

        // What it writes under the same locale reads back unchanged.
        ASSERT_TRUE (read.write (path.c_str()).isOk());
        SpectFile back;
        ASSERT_TRUE (back.read (path.c_str()).isOk());
        EXPECT_EQ (back.sampRate, read.sampRate);
        EXPECT_EQ (back.data, read.data);
    }
}
