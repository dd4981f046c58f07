// The soak tests' own model of the program: which level is open and where its cursor
// stands, what each key does there, and the screen each level shows, built cell by cell
// from the rules of the screens (frames, centred texts, colours) and the catalogue's data.
// It never calls the program's drawing code; only the catalogue (data) and the issue files
// (read here by the file format's rules) are shared.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/composite_articles.h"
#include "catalogue/issue_catalogue.h"
#include "support/file_lines.h"
#include "support/pc_keys.h"

namespace qm::soak {

// One key as the BIOS queues it, with a name for failure messages and the bytes a terminal
// sends for it.
struct Key {
    uint8_t character;
    uint8_t scan;
    const char* name;
    const char* bytes;
    bool Extended() const { return character == 0; }
    // The key code the article menu and the pager act on.
    int Code() const { return Extended() ? 256 + scan : character; }
};

namespace keys {
namespace pc = testing::pc_keys;
inline constexpr Key Up{0, pc::Up.scan, "Up", "\x1b[A"};
inline constexpr Key Down{0, pc::Down.scan, "Down", "\x1b[B"};
inline constexpr Key Left{0, pc::Left.scan, "Left", "\x1b[D"};
inline constexpr Key Right{0, pc::Right.scan, "Right", "\x1b[C"};
inline constexpr Key PgUp{0, pc::PgUp.scan, "PgUp", "\x1b[5~"};
inline constexpr Key PgDn{0, pc::PgDn.scan, "PgDn", "\x1b[6~"};
inline constexpr Key Home{0, pc::Home.scan, "Home", "\x1b[H"};
inline constexpr Key End{0, pc::End.scan, "End", "\x1b[F"};
inline constexpr Key F1{0, pc::F1.scan, "F1", "\x1bOP"};
inline constexpr Key F7{0, pc::F7.scan, "F7", "\x1b[18~"};                 // scan 41h: 'A', issue 1
inline constexpr Key CtrlF6{0, pc::CtrlF6.scan, "Ctrl+F6", "\x1b[17;5~"};  // scan 63h: 'c', issue 3
inline constexpr Key AltF3{0, pc::AltF3.scan, "Alt+F3", "\x1b[1;3R"};  // scan 6Ah: 'j', issue 10
inline constexpr Key Enter{pc::Enter.character, pc::Enter.scan, "Enter", "\r"};
inline constexpr Key Esc{pc::Esc.character, pc::Esc.scan, "Esc", "\x1b"};
inline constexpr Key Space{pc::Space.character, pc::Space.scan, "Space", " "};
}  // namespace keys

// Letters a-l and A-L, and some keys no level acts on.
inline const std::vector<Key>& LetterKeys() {
    static const std::vector<Key> letters = [] {
        static const char* const names[] = {"a", "b", "c", "d", "e", "f", "g", "h",
                                            "i", "j", "k", "l", "A", "B", "C", "D",
                                            "E", "F", "G", "H", "I", "J", "K", "L"};
        constexpr uint8_t scans[] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21,
                                     0x22, 0x23, 0x17, 0x24, 0x25, 0x26};
        std::vector<Key> v;
        for (int i = 0; i < 24; ++i) {
            const char c = names[i][0];
            v.push_back({static_cast<uint8_t>(c), scans[i % 12], names[i], names[i]});
        }
        return v;
    }();
    return letters;
}
inline const std::vector<Key>& IgnoredKeys() {
    static const std::vector<Key> ignored = {
        {'m', 0x32, "m", "m"},
        {'z', 0x2C, "z", "z"},
        {'Q', 0x10, "Q", "Q"},
        {'7', 0x08, "7", "7"},
        keys::Space,
        keys::Right,
        keys::F1,
    };
    return ignored;
}

inline constexpr int Cols = 80;
inline constexpr int Rows = 25;

// A text screen: a character and an attribute per cell, as in the adapter's memory.
struct Screen {
    std::array<uint8_t, Cols * Rows> chars{};
    std::array<uint8_t, Cols * Rows> attrs{};

    static std::size_t At(int col, int row) {
        return static_cast<std::size_t>((row - 1) * Cols + col - 1);
    }
    void Clear(uint8_t attr) {
        chars.fill(' ');
        attrs.fill(attr);
    }
    void Put(int col, int row, uint8_t attr, std::string_view text) {
        for (std::size_t i = 0; i < text.size() && col + static_cast<int>(i) <= Cols; ++i) {
            chars[At(col + static_cast<int>(i), row)] = static_cast<uint8_t>(text[i]);
            attrs[At(col + static_cast<int>(i), row)] = attr;
        }
    }
    // Centred as the program centres: from column 40 - length / 2.
    void Centred(int row, uint8_t attr, std::string_view text) {
        Put(40 - static_cast<int>(text.size() / 2), row, attr, text);
    }
    void Fill(int left, int top, int right, int bottom, uint8_t attr) {
        for (int r = top; r <= bottom; ++r) Put(left, r, attr, std::string(right - left + 1, ' '));
    }
    // A double-line frame.
    void Frame(int left, int top, int right, int bottom, uint8_t attr) {
        const std::string horizontal(static_cast<std::size_t>(right - left - 1), '\xCD');
        Put(left, top, attr, "\xC9" + horizontal + "\xBB");
        Put(left, bottom, attr, "\xC8" + horizontal + "\xBC");
        for (int r = top + 1; r < bottom; ++r) {
            Put(left, r, attr, "\xBA");
            Put(right, r, attr, "\xBA");
        }
    }
};

enum class Level { Title, Magazine, Articles, Pager, Ended };

inline const char* LevelName(Level level) {
    switch (level) {
        case Level::Title:
            return "title screen";
        case Level::Magazine:
            return "magazine menu";
        case Level::Articles:
            return "article menu";
        case Level::Pager:
            return "pager";
        case Level::Ended:
            return "ended";
    }
    return "?";
}

// What a key did, beyond the state change.
struct Effect {
    bool beep = false;
    int missingIssue = 0;  // the missing-file message of this issue was shown (3 s)
    bool exit = false;     // the program ended with exit code 0
};

class Model {
  public:
    explicit Model(const std::filesystem::path& dir) {
        for (int n = 1; n <= catalogue::IssueCount; ++n) {
            const catalogue::Issue& issue = catalogue::IssueByNumber(n);
            files_[static_cast<std::size_t>(n - 1)] = testing::ReadFileLines(dir / issue.fileName);
            present_[static_cast<std::size_t>(n - 1)] = true;
        }
    }

    Level level() const { return level_; }
    int issue() const { return issue_; }
    bool present(int n) const { return present_[static_cast<std::size_t>(n - 1)]; }
    void SetPresent(int n, bool present) { present_[static_cast<std::size_t>(n - 1)] = present; }
    int top() const { return top_; }
    int row() const { return row_; }
    int selected() const { return selected_; }
    int pagerTop() const { return pagerTop_; }
    int count() const { return static_cast<int>(store_.size()); }

    // A fresh start: the title screen.
    void Restart() {
        level_ = Level::Title;
        issue_ = 0;
    }

    // Whether the key can act where the program stands (false: it beeps there).
    bool WouldBeep(const Key& key) const {
        if (level_ == Level::Articles) {
            const int n = ArticleCount();
            switch (key.Code()) {
                case 328:
                case 327:
                    return selected_ == 1;
                case 336:
                    return selected_ == n;
                case 335:
                    return top_ == n - 12;
                default:
                    return false;
            }
        }
        if (level_ == Level::Pager) {
            const int last = count() - 23;
            switch (key.Code()) {
                case 328:
                case 329:
                case 327:
                    return pagerTop_ == 1;
                case 336:
                case 337:
                case 335:
                    return pagerTop_ == last;
                default:
                    return false;
            }
        }
        return false;
    }

    Effect Apply(const Key& key) {
        Effect effect;
        switch (level_) {
            case Level::Title:
                // The key ends the title screen unread: it is the magazine menu's first key.
                level_ = Level::Magazine;
                return Apply(key);
            case Level::Magazine:
                return ApplyMagazine(key);
            case Level::Articles:
                return ApplyArticles(key);
            case Level::Pager:
                return ApplyPager(key);
            case Level::Ended:
                break;
        }
        return effect;
    }

    // The screen the program shows now, idle at its key loop.
    Screen Expected() const {
        Screen s;
        switch (level_) {
            case Level::Title:
                s.Clear(0x00);  // only the prompt is compared
                s.Centred(25, 0x6F, " Press any key when ready ");
                break;
            case Level::Magazine:
                DrawMagazine(s);
                break;
            case Level::Articles:
                DrawArticles(s);
                break;
            case Level::Pager:
                DrawPager(s);
                break;
            case Level::Ended:
                s.Clear(0x07);
                break;
        }
        return s;
    }

    // The magazine menu with the missing-file message of issue `n` over it.
    Screen ExpectedMissing(int n) const {
        Screen s;
        DrawMagazine(s);
        s.Fill(10, 15, 70, 19, 0x4F);
        s.Frame(10, 15, 70, 19, 0x4F);
        s.Centred(17, 0x4F, " Quillmere #" + std::to_string(n) + " not in default directory ");
        return s;
    }

    std::string Describe() const {
        std::string d = LevelName(level_);
        if (level_ == Level::Articles || level_ == Level::Pager) {
            d += " of issue " + std::to_string(issue_) + ", top " + std::to_string(top_) + " row " +
                 std::to_string(row_) + " selected " + std::to_string(selected_);
        }
        if (level_ == Level::Pager) {
            d += ", pager top " + std::to_string(pagerTop_) + " of " + std::to_string(count());
        }
        return d;
    }

  private:
    const catalogue::Issue& CurrentIssue() const { return catalogue::IssueByNumber(issue_); }
    int ArticleCount() const { return static_cast<int>(CurrentIssue().ArticleCount()); }

    Effect ApplyMagazine(const Key& key) {
        Effect effect;
        // An extended key reaches the menu as 0 and then its scan code, read as a character.
        uint8_t c = key.Extended() ? key.scan : key.character;
        if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 32);
        if (c == 27) {
            level_ = Level::Ended;
            effect.exit = true;
        } else if (c >= 'A' && c <= 'L') {
            const int n = c - 'A' + 1;
            if (!present(n)) {
                effect.missingIssue = n;
            } else {
                level_ = Level::Articles;
                issue_ = n;
                top_ = row_ = selected_ = 1;
                wideCount_ = false;
            }
        }
        return effect;
    }

    Effect ApplyArticles(const Key& key) {
        Effect effect;
        const int n = ArticleCount();
        effect.beep = WouldBeep(key);
        if (effect.beep) return effect;
        switch (key.Code()) {
            case 328:  // Up
                --selected_;
                if (selected_ < top_) {
                    --top_;
                } else {
                    --row_;
                }
                break;
            case 336:  // Down
                ++selected_;
                if (selected_ - top_ <= 12) {
                    ++row_;
                } else {
                    ++top_;
                }
                break;
            case 327:  // Home
                top_ = row_ = selected_ = 1;
                break;
            case 335:  // End
                top_ = n - 12;
                row_ = 13;
                selected_ = n;
                break;
            case 13:
                Load();
                level_ = Level::Pager;
                pagerTop_ = 1;
                return effect;
            case 27:
                level_ = Level::Magazine;
                return effect;
            default:
                break;
        }
        wideCount_ = wideCount_ || selected_ >= 10;
        return effect;
    }

    Effect ApplyPager(const Key& key) {
        Effect effect;
        const int last = count() - 23;
        effect.beep = WouldBeep(key);
        if (effect.beep) return effect;
        switch (key.Code()) {
            case 328:
                --pagerTop_;
                break;
            case 336:
                ++pagerTop_;
                break;
            case 329:
                pagerTop_ = std::max(1, pagerTop_ - 23);
                break;
            case 337:
                pagerTop_ = std::min(last, pagerTop_ + 23);
                break;
            case 327:
                pagerTop_ = 1;
                break;
            case 335:
                pagerTop_ = last;
                break;
            case 27:
                // Back to the article menu, drawn again from a cleared screen.
                level_ = Level::Articles;
                wideCount_ = selected_ >= 10;
                break;
            default:
                break;
        }
        return effect;
    }

    // The article at `selected`, read from the issue's lines: a run, or a composite's
    // spans one after another; at most 665 lines of at most 70 characters, at least 25.
    void Load() {
        const std::vector<std::string>& file = files_[static_cast<std::size_t>(issue_ - 1)];
        const catalogue::ArticleEntry& entry = CurrentIssue().Article(selected_);
        store_.clear();
        std::size_t next = 0;  // index of the next file line to read
        const auto keep = [&](int lines) {
            for (int i = 0; i < lines && store_.size() < 665; ++i, ++next) {
                store_.push_back(next < file.size() ? file[next].substr(0, 70) : std::string());
            }
        };
        if (entry.kind == catalogue::ArticleKind::PlainRange) {
            next = static_cast<std::size_t>(std::max(0, entry.range.first - 1));
            keep(entry.range.last - entry.range.first + 1);
        } else {
            for (const catalogue::CompositeSpan& span :
                 catalogue::CompositeFor(CurrentIssue(), entry).spans) {
                next += static_cast<std::size_t>(std::max<int>(0, span.skip));
                keep(span.last - span.first + 1);
            }
        }
        while (store_.size() < 25) store_.emplace_back();
    }

    static std::string Half(const catalogue::Issue& issue, std::size_t width) {
        std::string half = "<";
        half += issue.letter;
        half += "> #" + std::to_string(issue.number);
        if (issue.number < 10) half += ' ';
        half += " - ";
        half += issue.themeLabel;
        half.resize(width, ' ');
        return half;
    }

    static void DrawMagazine(Screen& s) {
        s.Clear(0x00);
        s.Frame(1, 1, 80, 25, 0x03);
        s.Centred(1, 0x4F, " Quillmere Magazine Selection ");
        for (int k = 1; k <= 6; ++k) {
            s.Centred(
                5 + 2 * k, 0x0E,
                Half(catalogue::IssueByNumber(k), 34) + Half(catalogue::IssueByNumber(k + 6), 27));
        }
        s.Centred(25, 0x2F, " <Esc> Return to DOS ");
    }

    void DrawArticles(Screen& s) const {
        const catalogue::Issue& issue = CurrentIssue();
        s.Clear(0x00);
        s.Frame(1, 1, 80, 25, 0x03);
        s.Centred(2, 0x4F, issue.headerLine);
        s.Centred(24, 0x2F, " <Esc> Magazine Selection Menu ");
        s.Frame(15, 6, 65, 20, 0x6F);
        s.Fill(16, 7, 64, 19, 0x66);
        for (int r = 1; r <= 13; ++r) s.Put(18, r + 6, 0x6F, Title(top_ + r - 1));
        std::string bar = "  " + std::string(Title(selected_));
        bar.resize(49, ' ');
        s.Put(16, row_ + 6, 0x03, bar);
        // A count line of 29 characters once written leaves its last cell, a space, in
        // yellow on black when a shorter one follows.
        if (wideCount_) s.Put(54, 4, 0x0E, " ");
        s.Centred(4, 0x0E,
                  " Article Selection: " + std::to_string(selected_) + " of " +
                      std::to_string(issue.ArticleCount()) + " ");
    }

    std::string_view Title(int k) const {
        return CurrentIssue().Article(static_cast<std::size_t>(k)).title.substr(0, 46);
    }

    void DrawPager(Screen& s) const {
        s.Clear(0x00);
        for (int r = 1; r <= 24; ++r) {
            s.Put(1, r, 0x03, "     " + store_[static_cast<std::size_t>(pagerTop_ + r - 2)]);
        }
        s.Put(1, 25, 0x6F,
              " \x18-Up  \x19-Down  PgUp  PgDn  Home-Top  End-Bottom  Esc-Return to menu ");
        if (pagerTop_ == 1) {
            s.Put(73, 25, 0x2F, " Begin ");
        } else if (pagerTop_ + 23 == count()) {
            s.Put(73, 25, 0x4F, "  End  ");
        } else {
            s.Put(73, 25, 0x0E, " More  ");
        }
    }

    std::array<std::vector<std::string>, catalogue::IssueCount> files_;
    std::array<bool, catalogue::IssueCount> present_{};
    Level level_ = Level::Title;
    int issue_ = 0;
    int top_ = 1, row_ = 1, selected_ = 1;
    bool wideCount_ = false;
    int pagerTop_ = 1;
    std::vector<std::string> store_;
};

// Random choices of the soak: a seeded generator, so that a failing run can be repeated
// with QM_SOAK_SEED.
struct Random {
    uint64_t state;
    uint64_t Next() {
        state += 0x9E3779B97F4A7C15ull;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
};

inline uint64_t SoakSeed() {
    if (const char* s = std::getenv("QM_SOAK_SEED"); s != nullptr && *s != '\0') {
        return std::strtoull(s, nullptr, 0);
    }
    return 0x5EEDF00Dull;
}

struct Weighted {
    int weight;
    const Key* key;  // nullptr: one of `pool`
    const std::vector<Key>* pool;
};

inline const Key& Pick(Random& random, const std::vector<Weighted>& table) {
    int total = 0;
    for (const Weighted& w : table) total += w.weight;
    int roll = random.Below(total);
    for (const Weighted& w : table) {
        if (roll < w.weight) {
            if (w.key != nullptr) return *w.key;
            return (
                *w.pool)[static_cast<std::size_t>(random.Below(static_cast<int>(w.pool->size())))];
        }
        roll -= w.weight;
    }
    return keys::Space;
}

// A key for where the model stands, weighted towards the keys that act there. Esc is
// common enough that the top is reached now and then and rare enough that runs go deep;
// at the magazine menu it is left out unless `escAtTop` (it ends the program).
inline const Key& ChooseKey(Random& random, const Model& model, bool escAtTop) {
    static const std::vector<Key> selecting = {keys::Up, keys::Home,   keys::PgUp, keys::Left,
                                               keys::F7, keys::CtrlF6, keys::AltF3};
    static const std::vector<Key> notSelecting = {keys::Down, keys::End, keys::PgDn, keys::Enter};
    using namespace keys;
    switch (model.level()) {
        case Level::Title:
        case Level::Magazine:
            return Pick(random, {{70, nullptr, &LetterKeys()},
                                 {8, nullptr, &selecting},
                                 {10, nullptr, &IgnoredKeys()},
                                 {6, nullptr, &notSelecting},
                                 {escAtTop ? 2 : 0, &Esc, nullptr}});
        case Level::Articles:
            return Pick(random, {{20, &Up, nullptr},
                                 {30, &Down, nullptr},
                                 {5, &Home, nullptr},
                                 {5, &End, nullptr},
                                 {14, &Enter, nullptr},
                                 {6, &Esc, nullptr},
                                 {3, &PgUp, nullptr},
                                 {3, &PgDn, nullptr},
                                 {6, nullptr, &IgnoredKeys()},
                                 {4, nullptr, &LetterKeys()}});
        case Level::Pager:
            return Pick(random, {{15, &Up, nullptr},
                                 {25, &Down, nullptr},
                                 {12, &PgUp, nullptr},
                                 {20, &PgDn, nullptr},
                                 {5, &Home, nullptr},
                                 {6, &End, nullptr},
                                 {6, &Esc, nullptr},
                                 {3, &Enter, nullptr},
                                 {5, nullptr, &IgnoredKeys()},
                                 {3, nullptr, &LetterKeys()}});
        case Level::Ended:
            break;
    }
    return Space;
}

}  // namespace qm::soak
