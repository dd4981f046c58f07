// The place the program says on the whole road, and a written place opened by the keys a
// reader would type: the same screen as the reader's own keys give, the message of a
// missing file, and the places of a load that fails or is broken off.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_rig.h"
#include "catalogue/issue_catalogue.h"
#include "platform/place_form.h"
#include "platform/place_opener.h"
#include "sample_issues.h"

namespace qm::testing {
namespace {

using platform::Place;
using platform::PlaceForm;
using platform::PlaceOpener;
using platform::PlaceScreen;

using Page = std::array<uint8_t, platform::ScreenBytes>;

Page PageOf(const platform::Machine& m) {
    Page page{};
    std::copy(m.VisiblePage().begin(), m.VisiblePage().end(), page.begin());
    return page;
}

struct Seen {
    Place place;
    Page page{};
    std::size_t queued = 0;
};

// The screen and place after `keys` typed by a reader from the start, each when the
// program waits for it.
Seen AfterReaderKeys(const std::vector<platform::PcKey>& keys) {
    AppRig rig;
    EXPECT_EQ(samples::WriteSampleIssues(rig.dir.path()), "");
    for (const auto& key : keys) rig.script().Key(key);
    Seen seen;
    rig.script().Then([&](platform::Machine& m) { seen = {m.place(), PageOf(m), 0}; });
    rig.Run();
    return seen;
}

TEST(PlaceOpening, GivesTheScreenTheReadersOwnKeysGive) {
    const catalogue::Issue& k = *catalogue::IssueByLetter('K');
    struct Case {
        const char* name;
        PlaceForm target;
        PlaceScreen screen;
        int firstLine;  // in the pager; 0 elsewhere
        // A reader's own way there: after a key at the title and the letter, Downs in the
        // menu (article - 1), Enter, then `downs` Downs in the pager or End.
        int downs;
        bool end;
    };
    const Case cases[] = {
        {"the issue's article menu", {'K', 0, 0}, PlaceScreen::ArticleMenu, 0, 0, false},
        {"an article from its first line", {'K', 4, 0}, PlaceScreen::Pager, 1, 0, false},
        {"line 1 is the first line", {'K', 4, 1}, PlaceScreen::Pager, 1, 0, false},
        {"line 30: a page and six lines", {'K', 4, 30}, PlaceScreen::Pager, 30, 29, false},
        {"the last article", {'K', 22, 2}, PlaceScreen::Pager, 2, 1, false},
        {"past the end is the end",
         {'K', 4, platform::MaxPlaceLine},
         PlaceScreen::Pager,
         -1,
         0,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppRig rig;
        ASSERT_EQ(samples::WriteSampleIssues(rig.dir.path()), "");
        Seen opened;
        std::size_t mostQueued = 0;
        rig.script().Open(c.target).Then([&](platform::Machine& m) {
            opened = {m.place(), PageOf(m), m.keyboard().Size()};
        });
        rig.pc.host.onWait = [&](platform::Machine& m, uint32_t) {
            mostQueued = std::max(mostQueued, m.keyboard().Size());
        };
        rig.Run();
        EXPECT_EQ(rig.script().opener().outcome(), PlaceOpener::Outcome::Opened);
        EXPECT_LE(mostQueued, 1u);

        std::vector<platform::PcKey> keys = {Char(' '), Char('k')};
        for (int a = 1; a < c.target.article; ++a) keys.push_back(Ext(ScanDown));
        if (c.target.article > 0) keys.push_back(Enter);
        for (int d = 0; d < c.downs; ++d) keys.push_back(Ext(ScanDown));
        if (c.end) keys.push_back(Ext(ScanEnd));
        const Seen reader = AfterReaderKeys(keys);

        EXPECT_EQ(opened.place.screen, c.screen);
        EXPECT_EQ(opened.place, reader.place);
        EXPECT_TRUE(opened.page == reader.page) << "the opened screen differs from the reader's";
        EXPECT_EQ(opened.place.issueLetter, 'K');
        if (c.screen == PlaceScreen::Pager) {
            const int lastTop = opened.place.lineCount - 23;
            EXPECT_EQ(opened.place.firstLine, c.firstLine < 0 ? lastTop : c.firstLine);
            EXPECT_EQ(opened.place.articleTitle.view(), k.Article(c.target.article).title);
            EXPECT_EQ(rig.script().opener().reached(),
                      (PlaceForm{'K', c.target.article, opened.place.firstLine}));
        }
    }
}

TEST(PlaceOpening, AMissingIssueShowsItsMessageAndTheMenuTakesKeysAgain) {
    AppRig rig;
    rig.dir.Write("QLM-01.ASC", "");  // another issue is there; K is not
    std::string message;
    PlaceScreen during = PlaceScreen::None;
    rig.pc.host.onWait = [&](platform::Machine& m, uint32_t ms) {
        if (ms != 3000) return;
        message = headless::RowText(m, 17);
        during = m.place().screen;
    };
    rig.script().Open({'K', 4, 30}).Key(Esc);
    const RunResult result = rig.Run();
    EXPECT_EQ(rig.script().opener().outcome(), PlaceOpener::Outcome::IssueMissing);
    EXPECT_NE(message.find(" Quillmere #11 not in default directory "), std::string::npos);
    EXPECT_EQ(during, PlaceScreen::IssueMissing);
    EXPECT_TRUE(result.ended);
    EXPECT_EQ(result.code, 0);  // the Esc after it ended the program at the magazine menu
}

TEST(PlaceOpening, StopsWhereAKeyGoesNowhere) {
    AppRig rig;
    ASSERT_EQ(samples::WriteSampleIssues(rig.dir.path()), "");
    Place at;
    rig.script().Open({'K', 23, 0}).Then([&](platform::Machine& m) { at = m.place(); });
    rig.Run();
    EXPECT_EQ(rig.script().opener().outcome(), PlaceOpener::Outcome::Stopped);
    EXPECT_EQ(at.screen, PlaceScreen::ArticleMenu);
    EXPECT_EQ(at.chosen, 22);
}

TEST(ScreenPlace, AFailedLoadSaysItsArticleAndABreakLeavesTheLoad) {
    struct Case {
        const char* name;
        bool removeFile;  // else a break during the load
        int code;
        PlaceScreen screen;
    };
    const Case cases[] = {
        {"the file gone before Enter", true, 2, PlaceScreen::Failure},
        {"a break during the load", false, 255, PlaceScreen::Loading},
    };
    // The article of K whose lines lie furthest into the file: its load takes buffer fills.
    const catalogue::Issue& k = *catalogue::IssueByLetter('K');
    uint8_t far = 1;
    for (uint8_t a = 1; a <= k.ArticleCount(); ++a) {
        if (k.Article(a).range.first > k.Article(far).range.first) far = a;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppRig rig;
        ASSERT_EQ(samples::WriteSampleIssues(rig.dir.path()), "");
        rig.script().Type(" k");
        for (int a = 1; a < far; ++a) rig.script().Key(Ext(ScanDown));
        if (c.removeFile) {
            rig.script().Then([&](platform::Machine&) {
                std::filesystem::remove(rig.dir.path() / "QLM-11.TXT");
            });
            rig.script().Key(Enter);
        } else {
            rig.script().Key(Enter).BreakWhileBusy();
        }
        const RunResult result = rig.Run();
        EXPECT_TRUE(result.ended);
        EXPECT_EQ(result.code, c.code);
        const Place& place = rig.machine().place();
        EXPECT_EQ(place.screen, c.screen);
        EXPECT_EQ(place.article, far);
        EXPECT_EQ(place.issueNumber, 11);
        EXPECT_EQ(platform::PlaceFormOf(place), (PlaceForm{'K', far, 0}));
    }
}

TEST(ScreenPlace, CountsAMoveOnceAndAnIgnoredKeyNotAtAll) {
    AppRig rig;
    ASSERT_EQ(samples::WriteSampleIssues(rig.dir.path()), "");
    std::vector<uint64_t> generations;
    const auto note = [&](platform::Machine& m) { generations.push_back(m.placeGeneration()); };
    rig.script().Type(" k").Key(Enter).Then(note);
    rig.script().Key(Char('x')).Then(note);  // ignored by the pager
    rig.script().Key(Ext(ScanDown)).Then(note);
    rig.script().Key(Ext(ScanUp)).Then(note);
    rig.script().Key(Ext(ScanUp)).Then(note);  // cannot act: beeps, the place stays
    rig.Run();
    ASSERT_EQ(generations.size(), 5u);
    EXPECT_EQ(generations[1], generations[0]);
    EXPECT_EQ(generations[2], generations[1] + 1);
    EXPECT_EQ(generations[3], generations[2] + 1);
    EXPECT_EQ(generations[4], generations[3]);
    EXPECT_EQ(rig.machine().place().firstLine, 1);
}

}  // namespace
}  // namespace qm::testing
