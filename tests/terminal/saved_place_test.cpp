// The last place read in the state folder: where it is, what reads as a kept place, and a
// write that replaces the file whole.
#include "terminal/saved_place.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace qm::terminal {
namespace {

namespace fs = std::filesystem;

TEST(SavedPlace, IsInTheStateFolderOrHomesDefault) {
    struct Case {
        const char* stateHome;
        const char* home;
        std::string path;
    };
    const Case cases[] = {
        {"/s", "/h", "/s/quillmere/place"},
        {nullptr, "/h", "/h/.local/state/quillmere/place"},
        {"", "/h", "/h/.local/state/quillmere/place"},
        {"relative/state", "/h", "/h/.local/state/quillmere/place"},  // only an absolute one
        {nullptr, nullptr, ""},
        {nullptr, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(SavedPlacePath(c.stateHome, c.home), c.path);
    }
}

TEST(SavedPlace, ReadsOneShortLineAndNothingElse) {
    const qm::testing::TempDir dir(false);
    const std::string path = (dir.path() / "place").string();
    struct Case {
        std::string bytes;
        std::optional<std::string> read;
    };
    const Case cases[] = {
        {"k/4/120\n", "k/4/120"},
        {"k/4/120", "k/4/120"},
        {"", std::nullopt},
        {"\n", std::nullopt},
        {"k/4/120\n\n", std::nullopt},
        {"k/4\x1b[2J\n", std::nullopt},
        {"k 4\n", std::nullopt},
        {std::string(200, 'k'), std::nullopt},  // longer than any place
        {std::string("k/4\0/1", 6), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        EXPECT_EQ(ReadSavedPlace(path), c.read);
    }
    EXPECT_EQ(ReadSavedPlace((dir.path() / "absent").string()), std::nullopt);
    EXPECT_EQ(ReadSavedPlace(dir.path().string()), std::nullopt);  // a folder
    const std::string fifo = (dir.path() / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(ReadSavedPlace(fifo), std::nullopt);  // and at once: it is never opened to wait
    EXPECT_EQ(ReadSavedPlace(""), std::nullopt);
}

TEST(SavedPlace, WritesTheFolderAndReplacesTheFileWhole) {
    const qm::testing::TempDir dir(false);
    const std::string path = SavedPlacePath(dir.path().c_str(), nullptr);
    std::string error;
    ASSERT_TRUE(SavePlace(path, "k/4/120", error)) << error;
    EXPECT_EQ(ReadSavedPlace(path), "k/4/120");
    struct stat st {};
    ASSERT_EQ(stat((dir.path() / "quillmere").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_TRUE(SavePlace(path, "a/1", error)) << error;
    EXPECT_EQ(ReadSavedPlace(path), "a/1");
    // Nothing left beside it.
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir.path() / "quillmere")) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1);
}

TEST(SavedPlace, SaysWhyItCannotWrite) {
    const qm::testing::TempDir dir(false);
    std::ofstream(dir.path() / "file") << "x";
    std::string error;
    // The state folder's place is a file: no folder can be made there.
    const std::string path = SavedPlacePath((dir.path() / "file").c_str(), nullptr);
    EXPECT_FALSE(SavePlace(path, "k", error));
    EXPECT_NE(error.find("Not a directory"), std::string::npos) << error;
    EXPECT_FALSE(SavePlace("", "k", error));
    EXPECT_EQ(error, "neither XDG_STATE_HOME nor HOME names a folder");
}

}  // namespace
}  // namespace qm::terminal
