#pragma once
// The link rule every one-or-two-channel linked filter keeps: "enable" 2 filters, "link" 0
// filters both channels, 1 the first only, 2 the second only, and one channel ignores "link".

#include "FilterTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace filtertest
{
struct LinkCase
{
    int channels;
    float enable, link;
    bool filters0, filters1;
};

/** Per case, a new effect from make (channels), set to the case's "enable" and "link", runs
    the first `channels` of input in blocks of 512: each channel must come out bit for bit as
    its reference when the case filters it and untouched when not, and isFiltering must say
    whether any channel is filtered. */
template <typename Make, typename IsFiltering>
void expectLinkRule (const std::vector<LinkCase>& cases, const Channels& input, const Floats& ref0, const Floats& ref1,
                     Make make, IsFiltering isFiltering)
{
    for (const auto& tc : cases)
    {
        SCOPED_TRACE (testing::Message() << tc.channels << " channels, enable " << tc.enable << ", link " << tc.link);
        auto fx = make (tc.channels);
        fx->enable.setPending (tc.enable);
        fx->link.setPending (tc.link);
        const Channels in (input.begin(), input.begin() + tc.channels);
        const Channels out = runFx (*fx, in, 512);
        EXPECT_EQ (out[0], tc.filters0 ? ref0 : input[0]);
        if (tc.channels == 2)
        {
            EXPECT_EQ (out[1], tc.filters1 ? ref1 : input[1]);
        }
        EXPECT_EQ (isFiltering (*fx), tc.filters0 || tc.filters1);
    }
}
} // namespace filtertest
