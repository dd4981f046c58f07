// The eighteen composite items as constant tables, checked at compile time against the
// span count and the number of lines that each item is known to keep.
#include "catalogue/composite_articles.h"

#include <cassert>

namespace qm::catalogue {

// Each span is {skip, first, last}; one row of the table per five spans.
// clang-format off
constexpr std::array<CompositeSpan, ShortsSpanCount> ShortsTable = {{
    // Issue 11: 12 spans, 85 lines kept
    {119, 120, 127}, {45, 172, 177}, {145, 322, 326}, {177, 505, 516}, {252, 769, 775},
    {121, 896, 902}, {159, 1061, 1066}, {200, 1267, 1276}, {51, 1330, 1336}, {62, 1399, 1404},
    {420, 1825, 1830}, {182, 2013, 2017},
    // Issue 10: 11 spans, 97 lines kept
    {155, 156, 161}, {157, 319, 327}, {183, 511, 516}, {374, 891, 896}, {149, 1046, 1062},
    {169, 1232, 1237}, {234, 1472, 1494}, {120, 1615, 1620}, {176, 1797, 1801}, {127, 1929, 1936},
    {168, 2105, 2109},
    // Issue 9: 7 spans, 80 lines kept
    {127, 128, 133}, {984, 1118, 1130}, {166, 1297, 1318}, {398, 1717, 1735}, {117, 1853, 1858},
    {170, 2029, 2033}, {335, 2369, 2377},
    // Issue 8: 19 spans, 232 lines kept
    {130, 131, 136}, {50, 187, 195}, {77, 273, 291}, {205, 497, 507}, {100, 608, 614},
    {60, 675, 704}, {157, 862, 869}, {208, 1078, 1083}, {121, 1205, 1211}, {123, 1335, 1358},
    {40, 1399, 1408}, {132, 1541, 1552}, {29, 1582, 1597}, {507, 2105, 2127}, {32, 2160, 2173},
    {103, 2277, 2283}, {114, 2398, 2405}, {75, 2481, 2489}, {56, 2546, 2551},
    // Issue 7: 20 spans, 143 lines kept
    {125, 126, 135}, {36, 172, 177}, {117, 295, 300}, {52, 353, 365}, {273, 639, 643},
    {61, 705, 710}, {86, 797, 802}, {97, 900, 904}, {55, 960, 964}, {183, 1148, 1156},
    {76, 1233, 1239}, {79, 1319, 1325}, {81, 1407, 1413}, {127, 1541, 1547}, {86, 1634, 1640},
    {58, 1699, 1704}, {359, 2064, 2068}, {329, 2398, 2405}, {67, 2473, 2481}, {100, 2582, 2590},
    // Issue 6: 19 spans, 141 lines kept
    {122, 123, 129}, {42, 172, 186}, {58, 245, 250}, {73, 324, 329}, {19, 349, 353},
    {35, 389, 395}, {87, 483, 489}, {130, 620, 625}, {133, 759, 765}, {97, 863, 867},
    {164, 1032, 1037}, {79, 1117, 1122}, {62, 1185, 1190}, {182, 1373, 1380}, {87, 1468, 1476},
    {84, 1561, 1571}, {48, 1620, 1629}, {77, 1707, 1712}, {193, 1906, 1913},
    // Issue 5: 22 spans, 227 lines kept
    {117, 118, 128}, {45, 174, 179}, {65, 245, 258}, {23, 280, 291}, {34, 328, 334},
    {34, 369, 373}, {66, 440, 454}, {287, 742, 757}, {44, 803, 816}, {61, 877, 884},
    {93, 978, 988}, {72, 1061, 1073}, {126, 1200, 1209}, {93, 1303, 1317}, {65, 1383, 1389},
    {162, 1552, 1557}, {87, 1645, 1656}, {356, 2013, 2028}, {91, 2120, 2126}, {89, 2216, 2225},
    {39, 2265, 2270}, {56, 2327, 2332},
    // Issue 4: 18 spans, 175 lines kept
    {27, 28, 45}, {101, 147, 153}, {53, 207, 214}, {91, 306, 321}, {78, 400, 406},
    {100, 507, 511}, {225, 737, 741}, {70, 812, 830}, {202, 1033, 1059}, {126, 1186, 1190},
    {208, 1399, 1404}, {58, 1463, 1475}, {57, 1533, 1540}, {168, 1709, 1714}, {115, 1830, 1836},
    {74, 1911, 1916}, {78, 1995, 2000}, {101, 2102, 2107},
    // Issue 3: 12 spans, 162 lines kept
    {64, 65, 73}, {29, 103, 109}, {24, 134, 155}, {144, 300, 305}, {91, 397, 421},
    {75, 497, 503}, {56, 560, 565}, {93, 659, 669}, {103, 773, 807}, {55, 863, 873},
    {78, 952, 957}, {351, 1309, 1325},
    // Issue 2: 9 spans, 76 lines kept
    {29, 30, 34}, {240, 275, 285}, {181, 467, 472}, {48, 521, 530}, {766, 1297, 1301},
    {306, 1608, 1617}, {72, 1690, 1694}, {72, 1767, 1780}, {102, 1883, 1892},
    // Issue 1: 9 spans, 74 lines kept
    {28, 29, 36}, {102, 139, 151}, {176, 328, 333}, {37, 371, 379}, {798, 1178, 1184},
    {129, 1314, 1321}, {212, 1534, 1540}, {110, 1651, 1659}, {69, 1729, 1735},
}};
// clang-format on

namespace {

// Item 1 of issues 7 down to 1, each span {skip, first, last}.
constexpr std::array<CompositeSpan, 1> Info7Spans = {{{0, 1, 29}}};
constexpr std::array<CompositeSpan, 3> Info6Spans = {
    {{15, 16, 28}, {101, 130, 136}, {2037, 2174, 2177}}};
constexpr std::array<CompositeSpan, 2> Info5Spans = {{{14, 15, 28}, {138, 167, 172}}};
constexpr std::array<CompositeSpan, 3> Info4Spans = {{{15, 16, 26}, {46, 73, 79}, {387, 466, 475}}};
constexpr std::array<CompositeSpan, 5> Info3Spans = {
    {{14, 15, 25}, {26, 52, 64}, {91, 156, 163}, {142, 306, 309}, {39, 349, 354}}};
constexpr std::array<CompositeSpan, 2> Info2Spans = {{{16, 17, 29}, {30, 60, 68}}};
constexpr std::array<CompositeSpan, 2> Info1Spans = {{{16, 19, 28}, {33, 62, 69}}};

// One issue's Selected Shorts: its span count and the lines it keeps. The slices follow one
// another in ShortsTable from issue 11 down to issue 1.
struct ShortsSlice {
    int issue;
    std::size_t spanCount;
    int linesKept;
};

constexpr std::array<ShortsSlice, 11> ShortsSlices = {{
    {11, 12, 85},
    {10, 11, 97},
    {9, 7, 80},
    {8, 19, 232},
    {7, 20, 143},
    {6, 19, 141},
    {5, 22, 227},
    {4, 18, 175},
    {3, 12, 162},
    {2, 9, 76},
    {1, 9, 74},
}};

constexpr std::array<CompositeArticle, 11> MakeShortsComposites() {
    std::array<CompositeArticle, 11> composites{};
    std::size_t start = 0;
    for (const ShortsSlice& slice : ShortsSlices) {
        composites[slice.issue - 1] = {ShortsMessage,
                                       std::span(ShortsTable).subspan(start, slice.spanCount)};
        start += slice.spanCount;
    }
    return composites;
}

constexpr std::array<CompositeArticle, 11> ShortsComposites = MakeShortsComposites();

// Indexed by issue - 1. Only issue 6's item announces itself while it loads.
constexpr std::array<CompositeArticle, 7> InfoComposites = {{
    {{}, Info1Spans},
    {{}, Info2Spans},
    {{}, Info3Spans},
    {{}, Info4Spans},
    {{}, Info5Spans},
    {InfoMessage, Info6Spans},
    {{}, Info7Spans},
}};

// Lines kept by each item 1, indexed by issue - 1.
constexpr std::array<int, 7> InfoLinesKept = {18, 22, 42, 28, 20, 24, 29};

constexpr bool SlicesCoverTable() {
    std::size_t total = 0;
    int expectedIssue = 11;
    for (const ShortsSlice& slice : ShortsSlices) {
        if (slice.issue != expectedIssue--) return false;
        total += slice.spanCount;
    }
    return total == ShortsSpanCount;
}

constexpr bool SpansWellFormed(const CompositeArticle& article) {
    if (article.spans.empty() || article.spans.size() > 22) return false;
    for (const CompositeSpan& span : article.spans) {
        if (span.skip < 0 || span.first < 1 || span.first > span.last) return false;
    }
    return LinesKept(article) <= 665;
}

constexpr bool ShortsMatchLayout() {
    for (const ShortsSlice& slice : ShortsSlices) {
        const CompositeArticle& article = ShortsComposites[slice.issue - 1];
        if (article.spans.size() != slice.spanCount || LinesKept(article) != slice.linesKept ||
            article.message != ShortsMessage || !SpansWellFormed(article)) {
            return false;
        }
    }
    return true;
}

constexpr bool InfosMatchLayout() {
    for (std::size_t i = 0; i < InfoComposites.size(); ++i) {
        const CompositeArticle& article = InfoComposites[i];
        if (LinesKept(article) != InfoLinesKept[i] || !SpansWellFormed(article)) return false;
        if (article.HasMessage() != (i == 5)) return false;
    }
    return true;
}

static_assert(SlicesCoverTable(), "the Shorts slices must tile ShortsTable from issue 11 down");
static_assert(ShortsMatchLayout(), "a Selected Shorts item has the wrong spans or line total");
static_assert(InfosMatchLayout(), "an item 1 has the wrong spans, line total or message");
static_assert(LinesKept(ShortsComposites[7]) == 232, "issue 8's Shorts is the longest composite");
static_assert(ShortsComposites[4].spans.size() == 22, "issue 5's Shorts has the most spans");

}  // namespace

const CompositeArticle& ShortsComposite(int issue) {
    assert(issue >= 1 && issue <= 11);
    return ShortsComposites[static_cast<std::size_t>(issue - 1)];
}

const CompositeArticle& InfoComposite(int issue) {
    assert(issue >= 1 && issue <= 7);
    return InfoComposites[static_cast<std::size_t>(issue - 1)];
}

}  // namespace qm::catalogue
