// The query as the finder matches it: code page 437, one case, blanks as single spaces.
#include <gtest/gtest.h>

#include <string>

#include "finder/phrase.h"

namespace qm::finder {
namespace {

TEST(Phrase, FoldsCaseBlanksAndTypedCharactersToTheIssuesBytes) {
    struct Case {
        const char* typed;
        std::string folded;
    };
    const Case cases[] = {
        {"  The   GLASS\tClockmaker \n", "the glass clockmaker"},
        {"CAFÉ", "caf\x82"},  // É and é are 90h and 82h
        {"Ärger ÜBER Çà",
         "\x84rger \x81"
         "ber \x87\x85"},
        {"ΣΦ", "\xE5\xED"},                    // Greek capitals to their small letters
        {"What’s “News”", "what's \"news\""},  // curly quotes as the issues' straight ones
        {"a\u00A0b", "a b"},                   // a no-break space is a blank
        {"═══", "\xCD\xCD\xCD"},               // frames are characters like any other
    };
    for (const Case& c : cases) {
        Phrase phrase;
        EXPECT_EQ(phrase.Assign(c.typed), PhraseError::None) << c.typed;
        EXPECT_EQ(std::string(phrase.folded()), c.folded) << c.typed;
    }
}

TEST(Phrase, RefusesWhatNoIssueCanHold) {
    struct Case {
        std::string typed;
        PhraseError error;
    };
    const Case cases[] = {
        {"", PhraseError::Empty},
        {" \t \n", PhraseError::Empty},
        {"price €5", PhraseError::NotInIssues},
        {"e\u0301", PhraseError::NotInIssues},  // a combining accent the code page has not
        {"\x82t\x82", PhraseError::NotUtf8},    // code page 437 bytes typed as they are
        {std::string(MaxPhraseLength + 1, 'x'), PhraseError::TooLong},
    };
    for (const Case& c : cases) {
        Phrase phrase;
        EXPECT_EQ(phrase.Assign(c.typed), c.error) << c.typed;
        EXPECT_FALSE(PhraseErrorText(c.error).empty());
    }
    Phrase longest;
    EXPECT_EQ(longest.Assign(std::string(MaxPhraseLength, 'x') + "   "), PhraseError::None);
}

}  // namespace
}  // namespace qm::finder
