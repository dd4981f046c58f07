// The twelve issues and their tables of contents, laid out as the magazine's index lists
// them: one row per article, runs in menu order (not file order), counted in file lines.
#include "catalogue/issue_catalogue.h"

#include <cassert>

namespace qm::catalogue {

namespace {

// A plain run: the article is file lines first to last, both included and counted from 1. It names
// no composite, so CompositeFor must not be called for it.
constexpr ArticleEntry Run(std::string_view title, int16_t first, int16_t last) {
    return {title, ArticleKind::PlainRange, {first, last}, CompositeRef::None};
}
// The {0, 0} range is filler, not a place in the file: the lines come from InfoComposite, which
// CompositeFor picks by issue number.
constexpr ArticleEntry Info(std::string_view title) {
    return {title, ArticleKind::Composite, {0, 0}, CompositeRef::Info};
}
// Works like Info but points to ShortsComposite. The entry does not say which issue it is for, so
// the same row means different lines in each table that holds it.
constexpr ArticleEntry Shorts(std::string_view title) {
    return {title, ArticleKind::Composite, {0, 0}, CompositeRef::Shorts};
}

// The people and firms that several titles name; each is spelt one way throughout.
constexpr std::string_view GuestReviewer = "Walter Penhallow";
// RecurringNames checks titles against these constants, while the titles themselves spell the
// names out, so a respelling has to be made in both places or the build stops.
constexpr std::string_view ContributorD = "Marjorie Keck";
constexpr std::string_view PersonP = "Lucas Tremaine";
constexpr std::string_view PersonQ = "Imogen Castellane";
constexpr std::string_view PersonR = "Silas Blackthorne";
constexpr std::string_view FirmA = "Ashdown & Pike";
constexpr std::string_view FirmB = "Crane & Whitlock";
constexpr std::string_view FirmC = "Pemberton-Hayes";
// Serves as the theme label, and its text is repeated inside Issue12Header. HeaderFollowsForm
// compares the two, so they change together.
constexpr std::string_view Issue12Label = "Pruett & Van Hoek";
constexpr std::string_view Issue12Header = " Quillmere #12 - Pruett & Van Hoek ";

constexpr std::array<ArticleEntry, 20> Articles1 = {{
    Info("Important Quillmere Info"),
    Run("What's News", 95, 135),
    Run("What's Selling", 154, 201),
    Run("The 1988 World Fantasy Awards", 206, 228),
    Run("Books I'm Supposed To Like, But Don't", 233, 305),
    Run("Pronunciation Guide To Author's Names", 336, 367),
    Run("May Releases - Part 1", 382, 747),
    Run("May Releases - Part 2", 748, 1174),
    Run("Random Recommendations", 1187, 1249),
    Run("Good Reading Periodically", 1254, 1310),
    Run("Fiction Into Film: Tredwell Characters on Film", 1324, 1389),
    Run("Featured Author: Delia Marchbanks", 1394, 1453),
    Run("Delia Marchbanks: A Partial List", 1458, 1530),
    Run("Mystery: Baseball & Cricket Mysteries", 1543, 1594),
    Run("Horror: Silas Blackthorne Checklist", 1599, 1647),
    Run("Nonfiction: Greenhalgh's Spring List", 1662, 1725),
    Run("SF: Time Travel Books", 1738, 1780),
    Run("Trivia Questions", 310, 324),
    Run("Answers to Trivia Questions", 1785, 1797),
    Shorts("Selected Shorts"),
}};

constexpr std::array<ArticleEntry, 18> Articles2 = {{
    Info("Important Quillmere Info"),
    Run("Editorial", 69, 104),
    Run("What's News", 129, 272),
    Run("Award Winners & Nominees", 287, 464),
    Run("Random Recommendations", 474, 518),
    Run("Good Reading Periodically", 532, 572),
    Run("Beach Bag Books", 576, 1240),
    Run("June Birthdays", 1244, 1294),
    Run("Featured Author: Rupert Oakhurst", 1303, 1362),
    Run("Horror: Splatterpunk", 1366, 1521),
    Run("Mystery: Murderous Vacations", 1525, 1605),
    Run("NF: The Psychology of Everyday Things", 1619, 1687),
    Run("Fiction Into Film: The Shining", 1696, 1764),
    Run("SF: Fan-Lingo", 1782, 1880),
    Run("Pseudonyms", 1895, 2058),
    Run("Trivia Quiz", 108, 124),
    Run("Trivia Answers", 2061, 2078),
    Shorts("Selected Shorts"),
}};

constexpr std::array<ArticleEntry, 16> Articles3 = {{
    Info("Important Quillmere Info"),
    Run("Editorial", 76, 103),
    Run("What's News", 166, 297),
    Run("Good Reading Periodically", 312, 347),
    Run("Two-Bit Culture", 356, 389),
    Run("Jasper Whitcombe", 424, 494),
    Run("Fiction Into Film: 84 Charing Cross Road", 505, 557),
    Run("Assorted References", 568, 656),
    Run("Bibliomysteries", 671, 770),
    Run("Received: DEEP QUARRY", 809, 860),
    Run("July Birthdays", 875, 949),
    Run("Featured Author: Miriam Sollis", 959, 1306),
    Run("Number One Fan", 1328, 1377),
    Run("Trivia Quiz", 112, 130),
    Run("Trivia Answers", 1386, 1398),
    Shorts("Selected Shorts"),
}};

// The quiz and its answers stand just before the Shorts. In the file the quiz, 323-397, comes
// between items 4 and 5, so sorting the rows by line would change the menu.
constexpr std::array<ArticleEntry, 21> Articles4 = {{
    Info("Important Quillmere Info"),
    Run("Distribution Directory", 90, 144),
    Run("Editorial", 156, 193),
    Run("What's News", 217, 303),
    Run("Recent Awards", 409, 465),
    Run("Good Reading Periodically", 478, 504),
    Run("Random Reviews", 514, 734),
    Run("New From Dark Harvest", 744, 809),
    Run("About Hollywood", 833, 1030),
    Run("SILVER SCREAM", 1062, 1183),
    Run("Fiction Into Film", 1192, 1396),
    Run("Marcus Hollins", 1407, 1460),
    Run("The Hollywood Mystery", 1478, 1530),
    Run("Featured Author: Conrad Vellacott", 1543, 1706),
    Run("THE DARK FANTASTIC", 1717, 1827),
    Run("Guest Reviewer: Walter Penhallow", 1839, 1908),
    Run("August Birthdays", 1919, 1992),
    Run("Number One Fan", 2003, 2037),
    Run("Trivia Quiz", 323, 397),
    Run("Trivia Answers", 2042, 2100),
    Shorts("Selected Shorts"),
}};

constexpr std::array<ArticleEntry, 24> Articles5 = {{
    Info("Important Quillmere Info"),
    Run("Distribution Directory", 29, 85),
    Run("Editorial", 130, 162),
    Run("What's News", 181, 240),
    Run("The Mortimer Awards", 261, 278),
    Run("The Year's Best Horror Stories XVII", 295, 323),
    Run("Good Reading Periodically", 336, 364),
    Run("Random Reviews", 456, 739),
    Run("Clara Hesketh", 760, 798),
    Run("Supernatural Mysteries", 818, 873),
    Run("New From Meadowbrook Press", 887, 974),
    Run("Ambrose Fenn", 990, 1057),
    Run("Fiction Into Film: FALLING ANGEL HEART", 1075, 1195),
    Run("Nadia Corvell", 1211, 1299),
    Run("New From Pemberton-Hayes", 1319, 1380),
    Run("Featured Author: Evelyn Rooke", 1391, 1548),
    Run("The Modern Halloween Shelf", 1559, 1642),
    Run("Recent Book Releases", 1658, 2010),
    Run("Guest Reviewer: Walter Penhallow", 2030, 2117),
    Run("Important Days in October", 2128, 2213),
    Run("Number One Fan", 2227, 2262),
    Run("The Ultimate Silas Blackthorne Character Quiz", 375, 437),
    Run("Silas Blackthorne Quiz Answers", 2272, 2324),
    Shorts("Selected Shorts"),
}};

constexpr std::array<ArticleEntry, 27> Articles6 = {{
    Info("Important Quillmere Info"),
    Run("Distribution Directory", 29, 91),
    Run("Editorial", 137, 170),
    Run("What's News", 187, 244),
    Run("1989 World Fantasy Award Nominations", 251, 323),
    Run("Good Reading Periodically", 354, 388),
    Run("Random Reviews", 396, 482),
    Run("Gordon Ruddock, Publisher", 490, 619),
    Run("Cyberpunk & Neuromancer", 626, 758),
    Run("Computer Books", 766, 862),
    Run("Digital Delights", 868, 1031),
    Run("Comics: Nightmare On Elm Street", 1038, 1116),
    Run("Read A Banned Book", 1123, 1184),
    Run("Featured Author: Thaddeus Grier", 1191, 1372),
    Run("Mystery Terminology", 1381, 1467),
    Run("Guest Reviewer: Walter Penhallow", 1477, 1560),
    Run("Books On A Chip", 1572, 1619),
    Run("New From Ashdown & Pike", 1631, 1706),
    Run("Important Days in November", 1713, 1794),
    Run("Computer Cowboy Reading", 1795, 1862),
    Run("Number One Fan", 1864, 1905),
    Run("November Book Releases", 1914, 2032),
    Run("And ANYTHING Is Possible", 2033, 2113),
    Run("Back Issues", 2114, 2158),
    Run("Trivia Quiz", 331, 348),
    Run("Trivia Answers", 2159, 2173),
    Shorts("Selected Shorts"),
}};

constexpr std::array<ArticleEntry, 25> Articles7 = {{
    Info("Important Quillmere Info"),
    Run("Distribution Directory", 29, 97),
    Run("Editorial", 136, 170),
    Run("What's News", 178, 293),
    Run("Featured Author: Lorna Kettering", 366, 637),
    Run("Good Reading Periodically", 644, 703),
    Run("New From Ashdown & Pike", 711, 795),
    Run("Important Dates in December", 803, 898),
    Run("Fiction Into Film", 905, 958),
    Run("Religious Reading", 965, 1146),
    Run("December Releases", 1157, 1231),
    Run("Number One Fan", 1240, 1290),
    Run("Recent Paperbacks", 1292, 1317),
    Run("An Incomplete Education", 1326, 1405),
    Run("Great Endings", 1414, 1539),
    Run("New From Crane & Whitlock", 1548, 1632),
    Run("New From Pemberton-Hayes", 1641, 1697),
    Run("Christmas Mysteries & Other Yuletide Reading", 1705, 2062),
    Run("Random Reviews", 2069, 2396),
    Run("On Line With Lucas Tremaine", 2406, 2471),
    Run("Unfinished Novels", 2482, 2511),
    Run("Back Issues", 2513, 2563),
    Run("The Last Christmas Trivia Quiz", 301, 351),
    Run("Trivia Quiz Answers", 2565, 2580),
    Shorts("Selected Shorts"),
}};

// From this issue on, item 1 is a plain run. Thirty rows also fill the program's TitleTable, whose
// slots 1-30 hold one title each, so this menu has no room for another.
constexpr std::array<ArticleEntry, 30> Articles8 = {{
    Run("Important Quillmere Info", 1, 28),
    Run("Distribution Directory", 29, 97),
    Run("Editorial", 137, 185),
    Run("What's News", 196, 271),
    Run("Recent New Age Books", 392, 495),
    Run("Important Dates in January", 508, 606),
    Run("News Release From UMI Research Press", 615, 673),
    Run("Amazing Stories", 705, 860),
    Run("True Crime In Paperback", 870, 1076),
    Run("Lucas Tremaine Talks Back to QLM", 1084, 1136),
    Run("Bluffers Guides", 1138, 1203),
    Run("Fiction Into Film: The Onion Field", 1212, 1289),
    Run("New Halvorsen Material Coming", 1297, 1333),
    Run("January Releases From Mysterious Press", 1359, 1397),
    Run("Iris Dunmore", 1409, 1490),
    Run("From Meadowbrook Press", 1492, 1539),
    Run("Keeping Up With: Imogen Castellane", 1553, 1580),
    Run("Random Reviews", 1598, 2103),
    Run("Who Is Walter Penhallow?", 2128, 2158),
    Run("New From Hazeldine", 2174, 2226),
    Run("All-Time Bestselling Children's Books", 2228, 2275),
    Run("1989 World Fantasy Awards", 2284, 2308),
    Run("Bestsellers 1980-1988", 2310, 2333),
    Run("More Awards", 2335, 2396),
    Run("New From Ashdown & Pike", 2406, 2479),
    Run("The Strange Luck of Barnaby Colt", 2490, 2544),
    Run("Back Issues", 2552, 2609),
    Run("Great Beginnings Quiz", 293, 390),
    Run("Great Beginnings Trivia Quiz Answers", 2611, 2619),
    Shorts("Selected Shorts"),
}};

constexpr std::array<ArticleEntry, 29> Articles9 = {{
    Run("Important Quillmere Info", 1, 27),
    Run("Distribution Directory", 28, 190),
    Run("Editorial", 135, 190),
    Run("What's News", 192, 277),
    Run("On The Horizon", 279, 304),
    Run("Bestsellers of the Christmas Season", 306, 340),
    Run("Obscenity Ruling Reversed", 342, 360),
    Run("Good Reading Periodically", 362, 396),
    Run("Some Mysteries by Eleanor Pryde", 398, 413),
    Run("Time Travel (Walter Penhallow)", 463, 507),
    Run("Featured Author: Bernard Ostrowe", 509, 635),
    Run("Time Travel Books", 637, 1051),
    Run("New From Ashdown & Pike", 1053, 1117),
    Run("Redshift Rendezvous (advertisement)", 1132, 1177),
    Run("Memory Blank by Imogen Castellane", 1179, 1205),
    Run("Births and Other Important Dates", 1207, 1296),
    Run("Random Reviews", 1319, 1715),
    Run("New From Meadowbrook", 1737, 1771),
    Run("Victor Langstaff Speaks", 1773, 1794),
    Run("The Wexley Tomorrow Awards", 1796, 1851),
    Run("Roc Books", 1859, 1946),
    Run("Time Passes For Baby Boomers", 1948, 2027),
    Run("New From Crane & Whitlock", 2034, 2171),
    Run("Fairclough's Guide to PC Telecommunications", 2173, 2219),
    Run("Number One Fan", 2221, 2260),
    Run("Back Issues", 2262, 2318),
    Run("Bestsellers Trivia Quiz", 415, 461),
    Run("Bestsellers Trivia Quiz Answers", 2320, 2367),
    Shorts("Selected Shorts"),
}};

constexpr std::array<ArticleEntry, 24> Articles10 = {{
    Run("Important Quillmere Info", 1, 59),
    Run("Distribution Directory", 61, 128),
    Run("Editorial", 162, 209),
    Run("What's News", 211, 317),
    Run("Good Reading Periodically", 329, 372),
    Run("According to Walter Penhallow", 375, 509),
    Run("Environmental Reading", 518, 704),
    Run("According to Owen Briarley", 707, 889),
    Run("Featured Author:  Paulina Drummond", 898, 1044),
    Run("The Civil War", 1064, 1160),
    Run("Overheard on RelayNet", 1163, 1189),
    Run("India", 1192, 1230),
    Run("According to Marjorie Keck", 1239, 1470),
    Run("New From Ashdown & Pike", 1496, 1613),
    Run("According to Lena Hadfield", 1622, 1680),
    Run("Birthdays And Other Important Dates in April", 1683, 1792),
    Run("My Favorite Books of 1989", 1803, 1845),
    Run("The Middle Ages", 1848, 1927),
    Run("Random Reviews", 1938, 2103),
    Run("Miscellaneous Recent Releases", 2111, 2426),
    Run("Sharing The Wealth", 2429, 2526),
    Run("Literary Awards", 2529, 2549),
    Run("Back Issues", 2552, 2621),
    Shorts("Selected Shorts"),
}};

constexpr std::array<ArticleEntry, 22> Articles11 = {{
    Run("Important Quillmere Info", 1, 27),
    Run("Distribution Directory", 28, 96),
    Run("Editorial", 128, 171),
    Run("What's News", 178, 321),
    Run("Good Reading Periodically", 329, 416),
    Run("Awards", 418, 504),
    Run("Recent Science Fiction Releases", 517, 531),
    Run("Magazines", 535, 766),
    Run("Featured Author:  Everett Caine", 776, 894),
    Run("1989 Bestsellers", 904, 969),
    Run("Walter Penhallow's Box Scores", 971, 999),
    Run("According to Marjorie Keck", 1002, 1061),
    Run("Recent Mystery Releases", 1069, 1125),
    Run("According to Simon Greaves", 1128, 1267),
    Run("Rotten Rejections", 1279, 1328),
    Run("The Rowena Birch Awards Nominations", 1337, 1396),
    Run("Two By Hector Quayle", 1405, 1435),
    Run("Random Reviews", 1438, 1822),
    Run("A Few Good Looking May Releases", 1831, 2010),
    Run("#1 Fan", 2019, 2053),
    Run("Back Issues", 2055, 2134),
    Shorts("Selected Shorts"),
}};

// No composite at all: the last row is an ordinary run, and the rule for Shorts stops at issue 11.
// Its end, 2650, is the highest line number among the catalogue's runs.
constexpr std::array<ArticleEntry, 16> Articles12 = {{
    Run("Important Quillmere Info", 1, 27),
    Run("Distribution Directory", 29, 97),
    Run("Editorial", 120, 155),
    Run("Awards", 157, 196),
    Run("What's News", 198, 281),
    Run("Pruett's GLASSHOUSE", 283, 387),
    Run("Van Hoek's THE LANTERN AT DUSK", 389, 434),
    Run("Murder By The Book - Part 1", 437, 792),
    Run("Murder By The Book - Part 2", 795, 1242),
    Run("Loosen Your Grip On Reality - Part 1", 1245, 1493),
    Run("Loosen Your Grip On Reality - Part 2", 1495, 1887),
    Run("Frightful Fiction - Part 1", 1890, 2105),
    Run("Frightful Fiction - Part 2", 2107, 2347),
    Run("The Laugh's On Us", 2350, 2494),
    Run("Omnium-Gatherum", 2497, 2557),
    Run("Back Issues", 2560, 2650),
}};

}  // namespace

// Order matters: a record's position is its number minus one, and IssueByNumber and IssueByLetter
// index on that without searching. Issue 4's header uses a theme other than its label, issue 6's
// has no space before the dash, and issue 1's file ends in .ASC; the checks below expect these
// exceptions.
constexpr std::array<Issue, IssueCount> IssueCatalogue = {{
    {'A', 1, "Premier Issue", " Quillmere #1 - Premier Issue ", "QLM-01.ASC", Articles1},
    {'B', 2, "Summer Reading", " Quillmere #2 - Summer Reading ", "QLM-02.TXT", Articles2},
    {'C', 3, "Books About Books", " Quillmere #3 - Books About Books ", "QLM-03.TXT", Articles3},
    {'D', 4, "Hooray For Hollywood", " Quillmere #4 - Hollywood Issue ", "QLM-04.TXT", Articles4},
    {'E', 5, "Halloween 1989", " Quillmere #5 - Halloween 1989 ", "QLM-05.TXT", Articles5},
    {'F', 6, "Computers & Robots", " Quillmere #6- Computers & Robots ", "QLM-06.TXT", Articles6},
    {'G', 7, "Happy Holidays", " Quillmere #7 - Happy Holidays ", "QLM-07.TXT", Articles7},
    {'H', 8, "True Crime", " Quillmere #8 - True Crime ", "QLM-08.TXT", Articles8},
    {'I', 9, "Time Travel", " Quillmere #9 - Time Travel ", "QLM-09.TXT", Articles9},
    {'J', 10, "Earth Day 1990", " Quillmere #10 - Earth Day 1990 ", "QLM-10.TXT", Articles10},
    {'K', 11, "Magazines", " Quillmere #11 - Magazines ", "QLM-11.TXT", Articles11},
    {'L', 12, Issue12Label, Issue12Header, "QLM-12.TXT", Articles12},
}};

namespace {

// Slot 0 is empty so that the issue number is the index, giving the digits as text without a
// conversion at compile time.
constexpr std::array<std::string_view, 13> NumberDigits = {"",  "1", "2", "3",  "4",  "5", "6",
                                                           "7", "8", "9", "10", "11", "12"};

// Article counts N of issues 1 to 12.
constexpr std::array<std::size_t, IssueCount> ArticleCounts = {20, 18, 16, 21, 24, 27,
                                                               25, 30, 29, 24, 22, 16};

// Cuts the prefix off the front and reports true; on a mismatch the text stays as it was. Chained
// with &&, the calls walk along a string and stop at the first piece that differs.
constexpr bool ConsumePrefix(std::string_view& text, std::string_view prefix) {
    if (!text.starts_with(prefix)) return false;
    text.remove_prefix(prefix.size());
    return true;
}

constexpr bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Both numbers count from 1: Entry(2, 7) is the seventh row of Articles2. It serves the
// compile-time checks, where a bad issue number stops the build.
constexpr const ArticleEntry& Entry(int issue, std::size_t article) {
    return IssueCatalogue[static_cast<std::size_t>(issue - 1)].Article(article);
}

// " Quillmere #", the number, the dash, the theme and one space.
constexpr bool HeaderReads(const Issue& issue, std::string_view dash, std::string_view theme) {
    std::string_view rest = issue.headerLine;
    // For issue 9 the text shrinks from " Quillmere #9 - Time Travel " to "9 - Time Travel ", " -
    // Time Travel ", "Time Travel " and finally one space. For issue 1, a header reading #10 would
    // pass the digit step but fail at the dash.
    return ConsumePrefix(rest, " Quillmere #") && ConsumePrefix(rest, NumberDigits[issue.number]) &&
           ConsumePrefix(rest, dash) && ConsumePrefix(rest, theme) && rest == " ";
}

constexpr bool HeaderFollowsForm(const Issue& issue) {
    if (issue.number == 4) return HeaderReads(issue, " - ", "Hollywood Issue");
    if (issue.number == 6) return HeaderReads(issue, "- ", issue.themeLabel);
    return HeaderReads(issue, " - ", issue.themeLabel);
}

// "QLM-", the number in two digits, ".ASC" for issue 1 and ".TXT" for the rest.
constexpr bool FileNameFollowsForm(const Issue& issue) {
    std::string_view rest = issue.fileName;
    // Issue 7 gives 0 and 7, issue 12 gives 1 and 2, which keeps the number at two characters.
    const char tens = static_cast<char>('0' + issue.number / 10);
    const char units = static_cast<char>('0' + issue.number % 10);
    // The size test comes before the two index reads, so a short name fails without reading past
    // its end. Six is two digits plus a four-character extension.
    return ConsumePrefix(rest, "QLM-") && rest.size() == 6 && rest[0] == tens && rest[1] == units &&
           rest.substr(2) == (issue.number == 1 ? ".ASC" : ".TXT");
}

constexpr bool RunIsValid(const LineRange& range) {
    // Both ends count, hence the + 1: 576-1240 gives 665 and passes, 576-1241 would not. A
    // one-line run with first equal to last is valid.
    return range.first >= 1 && range.first <= range.last && range.last - range.first + 1 <= 665;
}

// Item 1 of issues 1-7 is their InfoComposite, the last item of issues 1-11 their
// ShortsComposite; every other item is a valid run.
constexpr bool EntriesAreWellFormed(const Issue& issue) {
    const std::size_t count = issue.ArticleCount();
    for (std::size_t n = 1; n <= count; ++n) {
        const ArticleEntry& entry = issue.Article(n);
        if (entry.title.empty() || entry.title.size() > MaxTitleLength) return false;
        // Item 1 and the last item are distinct, as IssuesAreWellFormed has already refused tables
        // of fewer than 13 rows; should they coincide, Info would win below.
        const bool info = n == 1 && issue.number <= 7;
        const bool shorts = n == count && issue.number <= 11;
        const CompositeRef expected = info     ? CompositeRef::Info
                                      : shorts ? CompositeRef::Shorts
                                               : CompositeRef::None;
        // Works both ways: a composite missing from its place fails, and so does one standing in a
        // middle row or a Shorts row in issue 12.
        if (entry.composite != expected) return false;
        if (expected == CompositeRef::None) {
            // The range is tested for plain runs alone, since the {0, 0} of a composite would fail
            // RunIsValid.
            if (entry.kind != ArticleKind::PlainRange || !RunIsValid(entry.range)) return false;
        } else if (entry.kind != ArticleKind::Composite) {
            return false;
        }
        if (info && entry.title != "Important Quillmere Info") return false;
        if (shorts && entry.title != "Selected Shorts") return false;
    }
    return true;
}

constexpr bool IssuesAreWellFormed() {
    for (std::size_t i = 0; i < IssueCatalogue.size(); ++i) {
        const Issue& issue = IssueCatalogue[i];
        // This is what lets IssueByNumber and IssueByLetter compute an index: record 0 must be
        // issue 1 with letter A, record 11 issue 12 with letter L.
        if (issue.number != i + 1 || issue.letter != 'A' + static_cast<int>(i)) return false;
        // Adding or dropping an article means changing ArticleCounts too, or the build stops here.
        if (issue.ArticleCount() != ArticleCounts[i]) return false;
        // The upper bound equals the 30 titles that TitleTable can hold; raising it needs a larger
        // table there.
        if (issue.ArticleCount() < 13 || issue.ArticleCount() > 30) return false;
        if (!HeaderFollowsForm(issue) || !FileNameFollowsForm(issue)) return false;
        if (!EntriesAreWellFormed(issue)) return false;
    }
    return true;
}

template <typename Measure>
constexpr int LargestOverRuns(Measure measure) {
    int largest = 0;
    for (const Issue& issue : IssueCatalogue) {
        for (const ArticleEntry& entry : issue.articles) {
            // Composites are left out because their {0, 0} would measure as a run of one line.
            if (entry.kind == ArticleKind::PlainRange && measure(entry.range) > largest) {
                largest = measure(entry.range);
            }
        }
    }
    return largest;
}

constexpr int HighestLine() {
    return LargestOverRuns([](const LineRange& range) { return int{range.last}; });
}
constexpr int LongestRun() {
    return LargestOverRuns([](const LineRange& range) { return range.last - range.first + 1; });
}

// Asks for equality rather than an upper bound, so MaxTitleLength has to shrink when the longest
// title does.
constexpr bool LongestTitleIs(std::size_t length) {
    std::size_t longest = 0;
    for (const Issue& issue : IssueCatalogue) {
        for (const ArticleEntry& entry : issue.articles) {
            longest = entry.title.size() > longest ? entry.title.size() : longest;
        }
    }
    return longest == length;
}

static_assert(IssuesAreWellFormed(), "an issue record breaks the catalogue's rules");
static_assert(HighestLine() == 2650);
static_assert(LongestRun() == 665 && Entry(2, 7).range.first == 576);
static_assert(LongestTitleIs(MaxTitleLength) && Entry(1, 11).title.size() == MaxTitleLength);
static_assert(Issue12Label.size() <= 17 && Contains(Issue12Label, " & "));
static_assert(Contains(FirmA, " & ") && Contains(FirmB, " & ") && FirmA != FirmB &&
              Contains(FirmC, "-"));

// Wherever a title names one of the recurring people or firms, it names it the same way.
struct NamedIn {
    // Both numbers count from 1, as Entry expects. A row has to be moved along when an article is
    // inserted ahead of it, because it refers to the title by position.
    int issue;
    std::size_t article;
    std::string_view name;
};

// clang-format off
constexpr std::array<NamedIn, 25> RecurringNames = {{
    {4, 16, GuestReviewer}, {5, 19, GuestReviewer}, {6, 16, GuestReviewer}, {8, 19, GuestReviewer},
    {9, 10, GuestReviewer}, {10, 6, GuestReviewer}, {11, 11, GuestReviewer},
    {10, 13, ContributorD}, {11, 12, ContributorD},
    {7, 20, PersonP}, {8, 10, PersonP},
    {8, 17, PersonQ}, {9, 15, PersonQ},
    {1, 15, PersonR}, {5, 22, PersonR}, {5, 23, PersonR},
    {6, 18, FirmA}, {7, 7, FirmA}, {8, 25, FirmA}, {9, 13, FirmA}, {10, 14, FirmA},
    {7, 16, FirmB}, {9, 23, FirmB},
    {5, 15, FirmC}, {7, 17, FirmC},
}};
// clang-format on

constexpr bool NamesRecur() {
    for (const NamedIn& named : RecurringNames) {
        // The name may stand anywhere in the title, before other words, after a colon or in
        // brackets, so this looks for a part and not a whole match.
        if (!Contains(Entry(named.issue, named.article).title, named.name)) return false;
    }
    // Issue 1's partial list is of the author its article 12 features.
    std::string_view featured = Entry(1, 12).title;
    // Order counts: the first call trims featured down to the bare name, and the next test then
    // uses that name as the start of item 13's title. Swapped, the test would compare with the
    // prefix still attached and fail.
    return ConsumePrefix(featured, "Featured Author: ") &&
           Entry(1, 13).title.starts_with(featured) &&
           Entry(1, 13).title.ends_with(": A Partial List");
}
static_assert(NamesRecur(), "a recurring person or firm is named differently somewhere");
// No other check looks at the spacing in these two titles, so the double space after the colon is
// held here.
static_assert(Entry(10, 9).title.starts_with("Featured Author:  ") &&
              Entry(11, 9).title.starts_with("Featured Author:  "));

}  // namespace

const Issue& IssueByNumber(int number) {
    // The assert vanishes when NDEBUG is defined, so keeping to 1-12 is the caller's duty. The
    // loop in IssueFileFound does so by running from 1 to IssueCount.
    assert(number >= 1 && number <= IssueCount);
    // The reference is to the constant table, so it stays valid for the whole run and the caller
    // owns nothing.
    return IssueCatalogue[static_cast<std::size_t>(number - 1)];
}

const Issue* IssueByLetter(char letter) {
    // Lower-case letters fall outside the range too and give a null pointer, so the caller has to
    // test the result, and one that accepts small letters has to convert them first.
    if (letter < 'A' || letter > 'L') return nullptr;
    // For 'C' the difference is 2, the record of issue 3.
    return &IssueCatalogue[static_cast<std::size_t>(letter - 'A')];
}

// The entry must come from this same issue. It holds only the kind of composite, and the number
// comes from the issue, so a Shorts row paired with the wrong issue yields that issue's spans
// without complaint.
const CompositeArticle& CompositeFor(const Issue& issue, const ArticleEntry& entry) {
    assert(entry.kind == ArticleKind::Composite && entry.composite != CompositeRef::None);
    // For catalogue entries the preconditions of both functions hold, because EntriesAreWellFormed
    // admits Info rows in issues 1-7 only and Shorts rows in issues 1-11 only.
    if (entry.composite == CompositeRef::Info) return InfoComposite(issue.number);
    return ShortsComposite(issue.number);
}

}  // namespace qm::catalogue
