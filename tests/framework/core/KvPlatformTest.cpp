// Opening files by name: only regular files (after links) are opened, and never by waiting.

#include "KvPlatform.h"

#include "NonRegularFileSupport.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <cstdio>
#include <string>
#include <utility>

namespace
{
// Checks how kv opens files by name, using a folder made anew for each test and removed after it.
// The tests put plain files, symbolic links, pipes, a device and a folder to the same kv functions
// and compare the returned handle, the reason text and the file content afterwards. Links count as
// what they point to. Opens of non-regular files go through withoutWaiting.
class RegularFileTest : public ::testing::Test
{
protected:
    juce::TemporaryFile temp { "kvplatform" };
    // TemporaryFile only picks an unused name and creates nothing, so the name is free to become a
    // folder. Members initialise in declaration order, so dir must stay below temp.
    juce::File dir = temp.getFile();

    void SetUp() override { ASSERT_TRUE (dir.createDirectory()); }
    // Runs before temp is destroyed, whose own clean-up can delete a file or an empty folder but
    // not one with content.
    void TearDown() override { dir.deleteRecursively(); }

    std::string pathOf (const char* name) const { return dir.getChildFile (name).getFullPathName().toStdString(); }
};

TEST_F (RegularFileTest, ARegularFileAndALinkToOneOpen)
{
    const std::string file = pathOf ("plain.txt"), link = pathOf ("link.txt");
    ASSERT_TRUE (juce::File (file).replaceWithText ("abc"));
    ASSERT_EQ (::symlink (file.c_str(), link.c_str()), 0);
    for (const std::string& path : { file, link })
    {
        SCOPED_TRACE (path);
        EXPECT_TRUE (kv::isRegularFile (path.c_str()));
        // The marker must survive, which shows that a successful open leaves the reason string
        // alone.
        std::string why = "untouched";
        FILE* f = kv::openRegularFile (path.c_str(), "rb", &why);
        ASSERT_NE (f, nullptr);
        char text[8] = {};
        // Asking for 8 bytes and getting 3 shows the file ends there; the zeroed rest of the
        // buffer terminates the text for the string comparison.
        EXPECT_EQ (std::fread (text, 1, sizeof (text), f), 3u);
        EXPECT_STREQ (text, "abc");
        std::fclose (f);
        EXPECT_EQ (why, "untouched");
    }
}

TEST_F (RegularFileTest, AnythingElseIsRefusedAtOnceWithItsKind)
{
    const kvtest::NonRegularFiles others (dir.getFullPathName().toStdString());
    const std::string missing = pathOf ("missing");
    struct Case
    {
        std::string path, why;
    };
    // Matched to others.all by position: two pipes, a device, a folder. A missing name gives the
    // system's error text instead of a kind.
    const Case cases[] = {
        { others.all[0].path, "is a named pipe, not a regular file" },
        { others.all[1].path, "is a named pipe, not a regular file" },
        { others.all[2].path, "is a device, not a regular file" },
        { others.all[3].path, "is a folder, not a regular file" },
        { missing, "No such file or directory" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.path);
        EXPECT_FALSE (kv::isRegularFile (c.path.c_str()));
        std::string readWhy, appendWhy;
        FILE* read = nullptr;
        FILE* append = nullptr;
        // A plain read open of a pipe blocks until a writer appears, which would hang the test.
        others.withoutWaiting ([&] { read = kv::openRegularFile (c.path.c_str(), "r", &readWhy); });
        EXPECT_EQ (read, nullptr);
        EXPECT_EQ (readWhy, c.why);
        // Opening for append creates a missing file, so that name has no refusal to check.
        if (c.path == missing)
            continue;
        others.withoutWaiting ([&] { append = kv::openRegularFileForAppend (c.path.c_str(), &appendWhy); });
        EXPECT_EQ (append, nullptr);
        EXPECT_EQ (appendWhy, c.why);
        if (read != nullptr)
            std::fclose (read);
        if (append != nullptr)
            std::fclose (append);
    }
    EXPECT_EQ (kv::openRegularFile (nullptr, "r"), nullptr);
    EXPECT_EQ (kv::openRegularFile ("", "r"), nullptr);
}

TEST_F (RegularFileTest, WritingCreatesOrEmptiesOnlyRegularFiles)
{
    const std::string fresh = pathOf ("fresh.txt"), old = pathOf ("old.txt"), link = pathOf ("old.link");
    ASSERT_TRUE (juce::File (old).replaceWithText ("a longer text than the new one"));
    ASSERT_EQ (::symlink (old.c_str(), link.c_str()), 0);
    // Each pair is the name to open and the file to read back. Writing "new" over the old text
    // without emptying it would leave "newonger text than the new one"; appending through the link
    // would leave "newnew".
    for (const auto& [path, target] : { std::pair { fresh, fresh }, { old, old }, { link, old } })
    {
        SCOPED_TRACE (path);
        FILE* f = kv::openRegularFileForWriting (path.c_str());
        ASSERT_NE (f, nullptr);
        std::fputs ("new", f);
        std::fclose (f);
        EXPECT_EQ (juce::File (target).loadFileAsString(), "new");
    }
    EXPECT_TRUE (juce::File (link).isSymbolicLink()); // written through, not replaced

    // Nothing else is opened, emptied or waited on; the reason says what it is.
    const kvtest::NonRegularFiles others (dir.getFullPathName().toStdString());
    const char* const kinds[] = { "is a named pipe, not a regular file", "is a named pipe, not a regular file",
                                  "is a device, not a regular file", "is a folder, not a regular file" };
    // The index runs over others.all and also picks from kinds, so kinds needs an entry for each
    // item, in the same order.
    for (size_t i = 0; i < others.all.size(); ++i)
    {
        SCOPED_TRACE (others.all[i].what);
        std::string why;
        FILE* f = nullptr;
        others.withoutWaiting ([&] { f = kv::openRegularFileForWriting (others.all[i].path.c_str(), &why); });
        EXPECT_EQ (f, nullptr);
        EXPECT_EQ (why, kinds[i]);
        if (f != nullptr)
            std::fclose (f);
    }
}

TEST_F (RegularFileTest, TheReasonIsAddedOnlyForPipesAndDevices)
{
    // A missing name and a folder keep the message their reader always gave.
    const kvtest::NonRegularFiles others (dir.getFullPathName().toStdString());
    const std::string file = pathOf ("plain.txt");
    ASSERT_TRUE (juce::File (file).replaceWithText ("abc"));
    struct Case
    {
        std::string path, suffix;
    };
    const Case cases[] = {
        { others.all[0].path, ": is a named pipe, not a regular file" },
        { others.all[1].path, ": is a named pipe, not a regular file" },
        { others.all[2].path, ": is a device, not a regular file" },
        { others.all[3].path, "" },
        { pathOf ("missing"), "" },
        { file, "" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.path);
        std::string why;
        FILE* f = nullptr;
        others.withoutWaiting ([&] { f = kv::openRegularFile (c.path.c_str(), "r", &why); });
        // Checks both directions: the plain file must open and the others must not.
        EXPECT_EQ (f != nullptr, c.path == file);
        if (f != nullptr)
            std::fclose (f);
        // For a pipe or device the suffix is the reason with ": " in front. The folder's open is
        // refused too, yet its suffix stays empty.
        EXPECT_EQ (kv::refusalSuffix (c.path.c_str(), why), c.suffix);
    }
    // A null path or an empty reason is enough to give an empty suffix, even when the other
    // argument is valid.
    EXPECT_EQ (kv::refusalSuffix (nullptr, "why"), "");
    EXPECT_EQ (kv::refusalSuffix (others.all[0].path.c_str(), ""), "");
}

TEST_F (RegularFileTest, AppendingCreatesAFileAndAddsToItsEnd)
{
    const std::string path = pathOf ("log.txt");
    // The first pass creates the file and the second must add to it. Emptying on open, or writing
    // from the start, would leave just "two\n", as both lines are four bytes long.
    for (const char* line : { "one\n", "two\n" })
    {
        FILE* f = kv::openRegularFileForAppend (path.c_str());
        ASSERT_NE (f, nullptr);
        std::fputs (line, f);
        std::fclose (f);
    }
    EXPECT_EQ (juce::File (path).loadFileAsString(), "one\ntwo\n");
}
} // namespace
