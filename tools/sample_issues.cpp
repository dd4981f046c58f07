// Placeholder issue files built from the catalogue. Each file line is given to one owner:
// the plain article whose run starts latest at or before it, unless a composite span keeps
// it (a short piece then takes the line, except an article's title line, which always
// stays); lines that nothing shows are numbered filler. Every owner draws its text from its
// own fixed-seed generator, so the files come out byte for byte the same on every run.
#include "sample_issues.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string_view>
#include <system_error>
#include <vector>

#include "catalogue/composite_articles.h"

namespace qm::samples {

namespace {

using catalogue::ArticleEntry;
using catalogue::ArticleKind;
using catalogue::CompositeArticle;
using catalogue::CompositeRef;
using catalogue::Issue;

constexpr std::size_t WrapWidth = 66;  // columns; the reader keeps 70, list items reach 68
// The hard limit: BookList leaves out a detail that would pass it, and SampleIssueText cuts every
// line to it.
constexpr std::size_t MaxSampleLine = 68;

// Code page 437 decorations.
constexpr char DoubleRule = '\xCD';
constexpr char SingleRule = '\xC4';
constexpr char Bullet = '\xFE';
constexpr std::string_view FillerMark = "\xFA\xFA";

// The size is part of the type, so Pick can take its modulus from the table it is given.
template <std::size_t N>
using Words = std::array<std::string_view, N>;

// The order and size of each word table are part of the output: Pick indexes by remainder, so
// adding, removing or moving an entry changes the generated text.
constexpr Words<20> FirstNames = {"Agnes",    "Basil",   "Cecily", "Desmond", "Eliza",
                                  "Fergus",   "Greta",   "Horace", "Ingrid",  "Jonas",
                                  "Katrin",   "Leopold", "Mabel",  "Nigel",   "Odette",
                                  "Rosalind", "Stellan", "Tilda",  "Verity",  "Wilfred"};
constexpr Words<20> Surnames = {"Abernethy", "Bellweather", "Carrow",     "Dunstable",  "Ellwood",
                                "Farrant",   "Gilmartin",   "Hathersage", "Jessop",     "Kilbride",
                                "Lockyear",  "Merriman",    "Northcott",  "Oddington",  "Pellow",
                                "Rushworth", "Stallybrass", "Thackwell",  "Vinnicombe", "Wetherby"};
constexpr Words<16> TitleWords = {"SILENT",  "HOLLOW",  "CRIMSON", "WINTER",   "BROKEN",  "PAPER",
                                  "GLASS",   "IRON",    "DISTANT", "MIDNIGHT", "SEVENTH", "QUIET",
                                  "PAINTED", "DROWNED", "AMBER",   "LAST"};
constexpr Words<16> TitleNouns = {"ORCHARD",  "LANTERN",    "HARBOUR",  "CARTOGRAPHER",
                                  "ALMANAC",  "CLOCKMAKER", "VERDICT",  "ARCHIVE",
                                  "MERIDIAN", "LIGHTHOUSE", "TENANT",   "MASQUERADE",
                                  "LEDGER",   "COMPASS",    "FERRYMAN", "BELLTOWER"};
constexpr Words<8> Places = {"ASHFORD FEN", "KETTLE BAY", "OLD HARROW", "MILLBANK ROW",
                             "SALT HILL",   "GREYMOOR",   "LOW TARN",   "CINDER LANE"};
constexpr Words<8> Publishers = {"Tallow Press",     "Greyfield Books",     "Marrowby House",
                                 "Inkwell Editions", "Hollin Street Books", "Quarto & Fell",
                                 "Bramblegate",      "Northlight Press"};
constexpr Words<8> Praise = {"a quiet delight",
                             "the best thing we have read this season",
                             "uneven but never dull",
                             "a slow start and a splendid finish",
                             "worth every penny of the cover price",
                             "hard to put down after the third chapter",
                             "a book to lend to a friend",
                             "stranger than its jacket lets on"};
constexpr Words<6> Whens = {"this spring",          "next month",      "in early autumn",
                            "before the year ends", "in the new year", "some time this summer"};
constexpr Words<5> Formats = {"a paperback", "a hardcover", "a large-print", "a book-club",
                              "an illustrated"};
constexpr Words<8> Characters = {"old bookseller",       "young widow",       "retired detective",
                                 "night clerk",          "travelling tinker", "lighthouse keeper",
                                 "village schoolmaster", "lost heir"};
constexpr Words<6> Deeds = {"carries the whole story",   "is drawn with real affection",
                            "outshines the plot",        "keeps a secret to the last page",
                            "never quite comes to life", "steals every scene"};
constexpr Words<6> Activities = {
    "will publish a new novel", "will sign books in several cities", "has a story collection due",
    "has a first mystery due",  "is said to have a sequel ready",    "starts a new series"};
constexpr Words<4> Readings = {"read", "reread", "finally finished", "picked up"};
constexpr Words<6> Occasions = {"over a long weekend",   "on the train", "in one sitting",
                                "during a week of rain", "at the beach", "late at night"};
constexpr Words<5> Opinions = {"we were not disappointed", "it held up well", "we wanted more",
                               "it was better than we remembered", "the ending still surprised us"};
constexpr Words<5> Shops = {"used bookshop", "library sale", "flea market", "remainder bin",
                            "church bazaar"};
constexpr Words<5> Advice = {"buy it", "grab it before someone else does", "give it a try",
                             "do not hesitate", "pick up two and give one away"};
// Each of these fits on one line, which Paragraph relies on when it falls back to this table for a
// target of a single line.
constexpr Words<8> ShortSentences = {
    "Highly recommended.",      "Worth a look.", "More on this next issue.",    "Watch for it.",
    "We will keep you posted.", "Enough said.",  "Let us know what you think.", "Recommended."};
// Used for notices only. The first is 77 characters long and so wraps to two lines; a one-line
// paragraph has to reject it.
constexpr Words<6> HouseSentences = {
    "Quillmere may be copied and passed along, as long as the files stay together.",
    "Letters and articles are welcome; the editor reads every one.",
    "Each issue is one plain text file that any editor can open.",
    "Back issues can be had wherever you found this one.",
    "Esc steps back one level at every menu of the reader.",
    "Our thanks to everyone who wrote in since the last issue."};
constexpr Words<10> Subheadings = {"A Closer Look", "The Short List",   "Notes From The Stacks",
                                   "What We Liked", "Second Thoughts",  "Where To Find It",
                                   "In Brief",      "From The Mailbag", "Looking Ahead",
                                   "The Verdict"};
constexpr Words<4> ListIntros = {"Some titles to look for:", "New this month:",
                                 "On our own shelves:", "Recommended by readers:"};
constexpr Words<24> ShortTopics = {"A Bookshop Cat",      "Overdue By Forty Years",
                                   "The Missing Chapter", "Corrections",
                                   "A Reader Writes",     "Signing Tour",
                                   "Small Press Notes",   "Collector's Corner",
                                   "Bargain Bins",        "Reading Aloud",
                                   "First Editions",      "Marginalia",
                                   "The Night Shift",     "Pen Names",
                                   "A Lost Manuscript",   "Dust Jackets",
                                   "Book Fair Season",    "Library Fines",
                                   "Out Of Print",        "Dog-Eared",
                                   "The Slush Pile",      "Bookplates",
                                   "A Long Wait",         "Last Word"};
constexpr Words<8> InfoTopics = {
    "How To Use This Reader", "Subscriptions", "Writing For Quillmere", "Passing This Disk Along",
    "Where To Reach Us",      "Reader Mail",   "About This Issue",      "A Word Of Thanks"};

// A small fixed-seed generator (the splitmix64 steps), so that the text never depends on
// the library's random engines or on the time.
class Dice {
  public:
    // Any seed will do, zero included, because Next adds its constant before it mixes.
    explicit Dice(uint64_t seed) : state_(seed) {}

    // The state only ever steps by an odd constant, so it runs through all 64-bit values before
    // repeating; the mixing works on a copy. The upper 32 bits of the result are returned.
    uint32_t Next() {
        state_ += 0x9E3779B97F4A7C15ull;
        uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
    }
    // A number from low to high, both included.
    int Between(int low, int high) {
        // Needs low <= high: with high one below low the modulus would be zero. For 2 to 24 the
        // remainder is 0 to 22, and adding low gives the range.
        return low + static_cast<int>(Next() % static_cast<uint32_t>(high - low + 1));
    }
    template <std::size_t N>
    std::string_view Pick(const Words<N>& words) {
        return words[Next() % N];
    }

  private:
    uint64_t state_;
};

using Lines = std::vector<std::string>;

// The views may point into temporary strings such as the result of Author(dice). Those live until
// the end of the full expression that calls Join, and the text is copied before then.
std::string Join(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (std::string_view part : parts) text += part;
    return text;
}

std::string Author(Dice& dice) {
    return Join({dice.Pick(FirstNames), " ", dice.Pick(Surnames)});
}

std::string Book(Dice& dice) {
    // One title in three names a place, as in THE LANTERN OF OLD HARROW. Both forms take three
    // throws in all, so the choice does not shift the throws that follow.
    if (dice.Next() % 3 == 0)
        return Join({"THE ", dice.Pick(TitleNouns), " OF ", dice.Pick(Places)});
    return Join({"THE ", dice.Pick(TitleWords), " ", dice.Pick(TitleNouns)});
}

// Every throw of the dice is its own statement or an element of a braced list, which C++
// evaluates in order; the operands of + are not, and compilers would throw in other orders.
std::string Price(Dice& dice) {
    // Prices run from $2.50 to $24.95.
    const int dollars = dice.Between(2, 24);
    const std::string_view cents = dice.Next() % 2 ? ".95" : ".50";
    return Join({"$", std::to_string(dollars), cents});
}

// One sentence of a review column; an opening sentence is never one of the short asides.
std::string Sentence(Dice& dice, bool opening) {
    // An opening sentence draws 0 to 6 and so gets one of the full patterns. Later ones draw 0 to
    // 8, where 7 and 8 both land in the default, making two in nine a short aside.
    switch (dice.Next() % (opening ? 7 : 9)) {
        case 0:
            return Join({Author(dice), "'s ", Book(dice), " is ", dice.Pick(Praise), "."});
        case 1:
            return Join({"Readers who enjoyed ", Book(dice), " will want ", Book(dice),
                         ", due from ", dice.Pick(Publishers), " ", dice.Pick(Whens), "."});
        case 2:
            return Join({dice.Pick(Publishers), " has announced ", dice.Pick(Formats),
                         " edition of ", Book(dice), " at ", Price(dice), "."});
        case 3:
            return Join({"The ", dice.Pick(Characters), " at the heart of ", Book(dice), " ",
                         dice.Pick(Deeds), "."});
        case 4:
            return Join({Author(dice), " ", dice.Pick(Activities), " ", dice.Pick(Whens), "."});
        case 5:
            return Join({"We ", dice.Pick(Readings), " ", Book(dice), " ", dice.Pick(Occasions),
                         ", and ", dice.Pick(Opinions), "."});
        case 6:
            return Join({"If you see ", Book(dice), " at a ", dice.Pick(Shops), ", ",
                         dice.Pick(Advice), "."});
        default:
            return std::string(dice.Pick(ShortSentences));
    }
}

// How many lines Wrap makes of `text`, without making them.
std::size_t WrappedLineCount(std::string_view text) {
    // Must follow the same breaking rule as Wrap, since Paragraph trusts this count to keep within
    // its target. The two agree for words parted by single spaces, which is how Paragraph joins
    // its sentences.
    std::size_t lines = 0;
    std::size_t width = 0;  // of the line being filled; 0 when none is open
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string_view::npos) end = text.size();
        const std::size_t word = end - start;
        if (width == 0) {
            ++lines;
            width = word;
        } else if (width + 1 + word > WrapWidth) {
            ++lines;
            width = word;
        } else {
            // The 1 is the space before the word: at width 60 a word of 5 fills the line to
            // exactly 66, while one of 6 opens a new line.
            width += 1 + word;
        }
        start = end + 1;
    }
    return lines;
}

// Breaks `text` at spaces into lines of at most WrapWidth characters.
Lines Wrap(std::string_view text) {
    Lines lines;
    std::string line;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view word = text.substr(start, end - start);
        // A word longer than WrapWidth is not split. It gets a line of its own, and the empty
        // check keeps a blank line from being pushed before it.
        if (!line.empty() && line.size() + 1 + word.size() > WrapWidth) {
            lines.push_back(line);
            line.clear();
        }
        if (!line.empty()) line += ' ';
        line += word;
        start = end + 1;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// What a run of text is: an article's body, a short piece, or a notice about the magazine.
enum class Voice { Article, Short, Notice };

// A paragraph of about `target` lines and never more.
Lines Paragraph(Dice& dice, std::size_t target, Voice voice) {
    std::string text;
    // Misses add up over the whole paragraph and are not cleared by a success. The sixth ends the
    // loop, so a paragraph can stop short of its target but the loop cannot run forever.
    for (int misses = 0; misses < 6;) {
        // The extra throw is made for notices only, because && skips it for the other voices.
        // About half of a notice's sentences come from the house table.
        const std::string sentence = voice == Voice::Notice && dice.Next() % 2
                                         ? std::string(dice.Pick(HouseSentences))
                                         : Sentence(dice, text.empty());
        const std::string candidate = text.empty() ? sentence : text + " " + sentence;
        const std::size_t lines = WrappedLineCount(candidate);
        // A sentence already in the text counts as a miss too, so no paragraph says the same thing
        // twice.
        if (lines > target || text.find(sentence) != std::string::npos) {
            ++misses;
            continue;
        }
        text = candidate;
        // Stops as soon as the last allowed line is begun, even if that line still has space.
        if (lines == target) break;
    }
    // Reached when all six tries were too long, which is likely for a target of one line. Every
    // caller asks for at least one line, so the short sentence fits.
    if (text.empty()) text = dice.Pick(ShortSentences);
    return Wrap(text);
}

// A short list of books, at most `room` lines with its lead-in.
Lines BookList(Dice& dice, std::size_t room) {
    Lines lines{std::string(dice.Pick(ListIntros))};
    // One line of the room goes to the lead-in, so room must be at least 1 or the subtraction
    // wraps round; FillBody asks for a list only with 3 or more. With room 3 the list has two
    // books, whatever the throw.
    const std::size_t items = std::min<std::size_t>(room - 1, dice.Between(3, 6));
    for (std::size_t i = 0; i < items; ++i) {
        std::string item =
            Join({"  ", std::string_view(&Bullet, 1), " ", Book(dice), " by ", Author(dice)});
        // Drawn before it is known to fit, so that the number of throws per item does not depend
        // on the lengths of the words.
        const std::string detail = Join({" (", dice.Pick(Publishers), ", ", Price(dice), ")"});
        // Title and author alone reach at most 60 characters with these tables, so only the
        // publisher and price ever have to give way.
        if (item.size() + detail.size() <= MaxSampleLine) item += detail;
        lines.push_back(item);
    }
    return lines;
}

void Append(Lines& lines, const Lines& more) {
    lines.insert(lines.end(), more.begin(), more.end());
}

// Paragraphs, lists and subheadings, one blank line after each block, until `lines` holds
// `length` lines.
void FillBody(Dice& dice, Lines& lines, std::size_t length, Voice voice) {
    // A block needs at least one line of text and its blank. With 8 lines held and a length of 10,
    // room is 1 and the block ends exactly at 10; with 9 held the loop stops.
    while (lines.size() + 2 <= length) {
        const std::size_t room = length - lines.size() - 1;  // keep one line for the blank
        // Articles get a paragraph for 0 to 5, a list for 6 and 7, and a subheading for 8 and 9.
        // With room under 3 they all become paragraphs. Other voices use 0 without a throw, so
        // they hold paragraphs only.
        const uint32_t kind = voice == Voice::Article ? dice.Next() % 10 : 0;
        if (kind >= 6 && kind <= 7 && room >= 3) {
            Append(lines, BookList(dice, room));
        } else if (kind >= 8 && room >= 3) {
            lines.push_back(Join({std::string(2, SingleRule), " ", dice.Pick(Subheadings), " ",
                                  std::string(2, SingleRule)}));
            // The subheading has already used one line of the room, hence room - 1.
            Append(lines,
                   Paragraph(dice, std::min<std::size_t>(room - 1, dice.Between(3, 6)), voice));
        } else {
            Append(lines, Paragraph(dice, std::min<std::size_t>(room, dice.Between(2, 7)), voice));
        }
        lines.emplace_back();
    }
    // Only ever adds blank lines here, since each block with its blank was kept within the length.
    lines.resize(length);
}

// The lines of a plain article's run: its title, a rule, then the body, and an asterism
// to close it.
Lines ArticleText(std::string_view title, std::size_t length, uint64_t seed) {
    Dice dice(seed);
    // The title has to be the first line: SampleIssueText protects the first line of the run as
    // the title line. The rule under it is as wide as the title.
    Lines lines{std::string(title), std::string(title.size(), DoubleRule), ""};
    // Runs of 24 lines or fewer have no byline and make no throw for it; about half of the longer
    // ones get one.
    if (length > 24 && dice.Next() % 2) {
        lines.push_back("by " + Author(dice));
        lines.emplace_back();
    }
    // Asks for at least three body lines besides the closing asterism. Without a byline the
    // shortest run with a body is 7 lines: three of heading, three of body and the asterism.
    if (length > lines.size() + 3) {
        FillBody(dice, lines, length - 1, Voice::Article);
        lines.push_back(std::string(30, ' ') + "* * *");
    }
    // Shorter runs are padded with blanks or cut here; a run of one line keeps just its title. The
    // caller copies exactly `length` lines and depends on this.
    lines.resize(length);
    return lines;
}

// The kept lines of one composite span: a heading that says what kind of piece it is, then
// a small paragraph or two and a blank line to part it from the next piece.
// Topics are dealt in turn, so that neighbouring pieces never share one.
Lines PieceText(bool info, std::size_t length, std::size_t topic, uint64_t seed) {
    Dice dice(seed);
    Lines lines{info ? Join({"Important: ", InfoTopics[topic % InfoTopics.size()]})
                     : Join({"Short: ", ShortTopics[topic % ShortTopics.size()]})};
    const Voice voice = info ? Voice::Notice : Voice::Short;
    // With length 3 this gives the heading, one line of text and a blank.
    if (length > 2) FillBody(dice, lines, length, voice);
    // FillBody would leave the second line empty, as it needs room for text and a blank. The text
    // is put in directly, and the piece then has no blank line at its end.
    if (length == 2) Append(lines, Paragraph(dice, 1, voice));
    lines.resize(length);
    return lines;
}

std::string Filler(int line) {
    return Join({FillerMark, " filler line ", std::to_string(line), " ", FillerMark});
}

// The composites of `issue`, in the order their entries appear.
std::vector<std::pair<bool, const CompositeArticle*>> CompositesOf(const Issue& issue) {
    // The flag is true for an Info composite. The pointers refer to the catalogue's own objects
    // and own nothing. The order matters to SampleIssueText, which numbers the pieces by it for
    // their topics and seeds.
    std::vector<std::pair<bool, const CompositeArticle*>> composites;
    for (const ArticleEntry& entry : issue.articles) {
        if (entry.kind != ArticleKind::Composite) continue;
        composites.emplace_back(entry.composite == CompositeRef::Info,
                                &catalogue::CompositeFor(issue, entry));
    }
    return composites;
}

uint64_t Seed(int issue, int kind, std::size_t index) {
    // Issue, kind and index take separate bits, so Seed(2, 1, 3) is 0x0000000200010003. Two owners
    // cannot share a seed while kind and index stay below 65536. Kind is 1 for articles, 2 for
    // Info pieces and 3 for other pieces.
    return (static_cast<uint64_t>(issue) << 32) | (static_cast<uint64_t>(kind) << 16) | index;
}

}  // namespace

int RequiredLineCount(const Issue& issue) {
    // Takes the furthest line that a plain article or a composite reaches, not a sum of lengths,
    // as runs may overlap. It stays 0 for an issue with neither.
    int count = 0;
    for (const ArticleEntry& entry : issue.articles) {
        if (entry.kind == ArticleKind::PlainRange) count = std::max<int>(count, entry.range.last);
    }
    for (const auto& [info, composite] : CompositesOf(issue)) {
        count = std::max(count, catalogue::LastLineRead(*composite));
    }
    return count;
}

std::string SampleIssueText(int number) {
    const Issue& issue = catalogue::IssueByNumber(number);
    const auto lineCount = static_cast<std::size_t>(RequiredLineCount(issue));
    // One slot more than there are lines, so that catalogue line numbers index it directly; slot 0
    // is never written out.
    std::vector<std::string> file(lineCount + 1);  // indexed by line number
    std::vector<bool> titleLine(lineCount + 1, false);
    std::vector<bool> shown(lineCount + 1, false);  // by an article or a composite

    // Plain runs in order of their first line, so that a run starting later overwrites
    // the tail of one that contains it.
    std::vector<std::size_t> order;
    for (std::size_t n = 1; n <= issue.ArticleCount(); ++n) {
        if (issue.Article(n).kind == ArticleKind::PlainRange) order.push_back(n);
    }
    // Stable, so that runs with the same first line keep their article order and the later
    // article's text wins.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return issue.Article(a).range.first < issue.Article(b).range.first;
    });
    for (std::size_t n : order) {
        const ArticleEntry& entry = issue.Article(n);
        const auto first = static_cast<std::size_t>(entry.range.first);
        const auto length = static_cast<std::size_t>(entry.range.last - entry.range.first + 1);
        // Seeded by the article's own number, so its text does not depend on which other runs were
        // made before it.
        const Lines text = ArticleText(entry.title, length, Seed(number, 1, n));
        for (std::size_t i = 0; i < length; ++i) {
            file[first + i] = text[i];
            shown[first + i] = true;
        }
        // Recorded for every plain run before the composites are laid over the file, because the
        // pieces below check it.
        titleLine[first] = true;
    }

    // Counts on across all the composites of the issue rather than starting again for each, so
    // every span gets its own topic number and seed.
    std::size_t piece = 0;
    for (const auto& [info, composite] : CompositesOf(issue)) {
        for (std::size_t s = 0; s < composite->spans.size(); ++s, ++piece) {
            const auto start = static_cast<std::size_t>(catalogue::KeptFrom(*composite, s));
            const auto length =
                static_cast<std::size_t>(catalogue::SpanLength(composite->spans[s]));
            // The offset makes issues begin at different topics: the first piece of issue 1 has
            // topic 5, which is Signing Tour in the short table and Reader Mail in the info table.
            const Lines text = PieceText(info, length, piece + 5 * static_cast<std::size_t>(number),
                                         Seed(number, info ? 2 : 3, piece));
            for (std::size_t i = 0; i < length; ++i) {
                // Where a piece begins on an article's title line, its own heading is the line
                // that gets lost; its remaining lines still replace the article's body.
                if (!titleLine[start + i]) file[start + i] = text[i];
                // Set for a protected title line as well, since the span shows that line too.
                shown[start + i] = true;
            }
        }
    }

    std::string bytes;
    // A guess at the average line length that saves reallocations; it does not limit the size.
    bytes.reserve(lineCount * 48);
    for (std::size_t line = 1; line <= lineCount; ++line) {
        std::string& text = file[line];
        // Decided by `shown` and not by emptiness, because blank lines inside articles and pieces
        // must stay blank.
        if (!shown[line]) text = Filler(static_cast<int>(line));
        while (!text.empty() && text.back() == ' ') text.pop_back();
        // Wrapped text is already shorter than this; the cut is for lines that are never wrapped,
        // such as a long title and the rule beneath it.
        bytes += text.substr(0, MaxSampleLine);
        bytes += "\r\n";
    }
    return bytes;
}

std::string WriteSampleIssues(const std::filesystem::path& dir) {
    // With an error_code the filesystem calls report failure here instead of throwing, so it can
    // be returned as a message. An empty result means success.
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) return "cannot create directory " + dir.string() + ": " + error.message();
    if (!std::filesystem::is_directory(dir, error)) return dir.string() + " is not a directory";

    // Stops at the first file that fails; the files written before it stay in the directory.
    for (int number = 1; number <= catalogue::IssueCount; ++number) {
        const std::filesystem::path path = dir / catalogue::IssueByNumber(number).fileName;
        const std::string bytes = SampleIssueText(number);
        // Binary mode keeps the CR LF pairs as they are; text mode on Windows would add a second
        // CR to each.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closed by hand because buffered data may be written only now, and the destructor would
        // hide a failure. Each step runs only if the one before succeeded, so the single check
        // below covers open, write and close.
        if (out) out.close();
        if (!out) {
            // Saved first, as building the message makes library calls that may change errno. If
            // it is zero the message gives no cause.
            const int cause = errno;
            return "cannot write " + path.string() +
                   (cause ? ": " + std::string(std::strerror(cause)) : "");
        }
    }
    return {};
}

}  // namespace qm::samples
