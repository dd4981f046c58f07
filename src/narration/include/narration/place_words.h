// The words the reader's place gives a listener: the chosen entry's position in its menu,
// the answer to the where-am-I key, and the word a beep stands for. The place is the
// program's own record, read as the machine keeps it; the words are in code page 437.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/machine.h"
#include "platform/place.h"

namespace qm::narration {

class Telling;

// The key that asks where the reader is, as in `less`. It is typed to the program too.
inline constexpr uint8_t WhereKey = '=';

// A short text of a fixed room; longer text is cut.
class Words {
  public:
    static constexpr std::size_t Room = 96;
    void Put(std::string_view text);
    void Number(unsigned n);  // in decimal
    std::string_view View() const { return {text_.data(), length_}; }
    bool Empty() const { return length_ == 0; }

  private:
    std::array<char, Room> text_{};
    std::size_t length_ = 0;
};

// "4 of 22": the position of the article menu's chosen entry; empty where the place names
// no chosen entry.
Words Position(const platform::Place& place);

// The lines that answer the where-am-I key, added to `out`: the issue, the article and its
// position, and in the pager the lines in sight, the article's length and how far through
// it they reach; on a menu the menu and its chosen entry. None before the first screen.
void TellWhere(const platform::Place& place, Telling& out);

// The word a beep stands for after `key` was read on `place`: "top" or "end" in the pager,
// "first" or "last" in the article menu; empty where a beep has no such meaning.
std::string_view EdgeWord(const platform::Place& place, const platform::PcKey& key);

}  // namespace qm::narration
