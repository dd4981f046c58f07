// The terminfo parameter language: a small stack machine over the string, no loops.
#include "terminal/terminfo_params.h"

#include <array>
#include <climits>
#include <cstdio>

namespace qm::terminal {
namespace {

// Expands a parameterised string in one pass from left to right. ExpandCap copies plain bytes and
// offers each % operation to Operand, then Operator, then Format; each reads or changes the one
// Machine they share and returns the index to go on from. Conditions only ever jump forward,
// through Skip, so the pass ends. "\x1b[%i%p1%d;%p2%dH" with 4 and 9 gives "\x1b[5;10H": %i raises
// both parameters, %p pushes one, %d pops and prints it.
class Machine {
  public:
    Machine(std::initializer_list<int> params, char* out, std::size_t room)
        : out_(out), room_(room) {
        std::size_t i = 0;
        for (const int p : params) {
            // Parameters beyond the ninth are dropped, and those not given stay 0.
            if (i < params_.size()) params_[i++] = p;
        }
    }
    void Put(char c) {
        if (size_ < room_) {
            out_[size_] = c;
        } else {
            // The byte is dropped but the pass goes on; Result then reports room + 1 however much
            // was written.
            overflow_ = true;
        }
        ++size_;
    }
    void Push(int v) {
        // A push on a full stack is dropped and a pop from an empty one gives 0, so a malformed
        // string cannot index outside the array.
        if (depth_ < stack_.size()) stack_[depth_++] = v;
    }
    int Pop() { return depth_ > 0 ? stack_[--depth_] : 0; }
    // Counts from 0, while the string counts from 1: the caller turns '1' to '9' into 0 to 8.
    int& Param(int n) { return params_[static_cast<std::size_t>(n)]; }
    int& Variable(char name) {
        // Lower case takes 0 to 25 and upper case 26 to 51, so 'C' is 28. The caller has to check
        // that the name is a letter.
        const int i = name >= 'a' && name <= 'z' ? name - 'a' : name - 'A' + 26;
        return variables_[static_cast<std::size_t>(i)];
    }
    std::size_t Result() const { return overflow_ ? room_ + 1 : size_; }

  private:
    char* out_;
    std::size_t room_;
    std::size_t size_ = 0;
    bool overflow_ = false;
    std::array<int, 9> params_{};
    // Both cases start at 0 in each expansion, as the Machine is made anew for each.
    std::array<int, 52> variables_{};
    std::array<int, 16> stack_{};
    std::size_t depth_ = 0;
};

// Skips from just after %t (false) or %e to after the matching %e or %; (only %; when
// `toEnd`), over nested conditions.
std::size_t Skip(std::string_view s, std::size_t i, bool toEnd) {
    int nesting = 0;
    while (i + 1 < s.size()) {
        if (s[i] != '%') {
            ++i;
            continue;
        }
        const char c = s[i + 1];
        // Both bytes go at once, so the second % of "%%" is not taken for the start of another
        // operation.
        i += 2;
        if (c == '?') ++nesting;
        if (c == ';') {
            if (nesting == 0) return i;
            --nesting;
        }
        // Stopping after %e lets an else-if chain test its next condition. In
        // "%?%p1%{8}%<%t3%e9%;" a first parameter of 9 goes on at the "9", and one of 5 prints "3"
        // and then skips from %e to the end.
        if (c == 'e' && nesting == 0 && !toEnd) return i;
    }
    return s.size();
}

// Arithmetic wraps as the machine's does, never undefined.
int Binary(char op, int a, int b) {
    // Signed overflow is undefined, unsigned is not: INT_MAX + 1 comes out as INT_MIN.
    const auto ua = static_cast<unsigned>(a);
    const auto ub = static_cast<unsigned>(b);
    // INT_MIN / -1 does not fit an int, so it gives 0 like a division by zero.
    const bool divisible = b != 0 && !(b == -1 && a == INT_MIN);
    switch (op) {
        case '+':
            return static_cast<int>(ua + ub);
        case '-':
            return static_cast<int>(ua - ub);
        case '*':
            return static_cast<int>(ua * ub);
        case '/':
            return divisible ? a / b : 0;
        case 'm':
            return divisible ? a % b : 0;
        case '&':
            return a & b;
        case '|':
            return a | b;
        case '^':
            return a ^ b;
        case '=':
            return a == b;
        case '>':
            return a > b;
        case '<':
            return a < b;
        case 'A':
            return a && b;
        case 'O':
            return a || b;
        default:
            return 0;
    }
}

// A printf form (%d, %2d, %03d, %x, %:-3d, ...) from just after the '%'; returns where it ends.
std::size_t Format(std::string_view s, std::size_t i, Machine& m) {
    std::array<char, 16> spec{};
    std::size_t n = 0;
    spec[n++] = '%';
    // The colon keeps a flag apart from an operator: "%-" is a subtraction to Operator, which is
    // asked first, while "%:-3d" reaches this point.
    if (i < s.size() && s[i] == ':') ++i;
    // At most five characters of flags, width and precision are kept, so spec has room for the
    // conversion and its closing NUL.
    while (i < s.size() && n < 6 &&
           (s[i] == '-' || s[i] == '+' || s[i] == '#' || s[i] == ' ' || s[i] == '.' ||
            (s[i] >= '0' && s[i] <= '9'))) {
        spec[n++] = s[i++];
    }
    if (i >= s.size()) return i;
    const char conversion = s[i] == 's' ? 'd' : s[i];  // strings are not kept: numbers
    if (conversion != 'd' && conversion != 'o' && conversion != 'x' && conversion != 'X') {
        // An unknown conversion is passed over without output and without a pop.
        return i + 1;
    }
    spec[n++] = conversion;
    std::array<char, 48> text{};
    const int length = std::snprintf(text.data(), text.size(), spec.data(), m.Pop());
    // snprintf returns the length it wanted, which a large width can push beyond text; only the 47
    // characters it can hold are put out.
    for (int k = 0; k < length && k < static_cast<int>(text.size()) - 1; ++k) m.Put(text[k]);
    return i + 1;
}

// %p, %P, %g, %', %{, %l and %i: parameters, variables and constants, from just after
// the operator `c`; returns where the operation ends, or npos when `c` is none of them.
std::size_t Operand(char c, std::string_view s, std::size_t i, Machine& m) {
    const auto isName = [&](std::size_t k) {
        return k < s.size() && ((s[k] >= 'a' && s[k] <= 'z') || (s[k] >= 'A' && s[k] <= 'Z'));
    };
    switch (c) {
        case 'p':
            if (i < s.size() && s[i] >= '1' && s[i] <= '9') m.Push(m.Param(s[i] - '1'));
            // This may lie past the end of a cut-off string; the loop in ExpandCap compares with <
            // and simply stops.
            return i + 1;
        case 'P':
            if (isName(i)) m.Variable(s[i]) = m.Pop();
            return i + 1;
        case 'g':
            if (isName(i)) m.Push(m.Variable(s[i]));
            return i + 1;
        case '\'':
            // Through unsigned char, so that bytes from 0x80 up are pushed as positive numbers.
            if (i < s.size()) m.Push(static_cast<unsigned char>(s[i]));
            return i + 2;  // the character and its closing quote
        case '{': {
            int value = 0;
            // The bound is tested before each step, so value ends at 999999999 at most and cannot
            // overflow. Digits left over are skipped up to the brace.
            while (i < s.size() && s[i] >= '0' && s[i] <= '9' && value < 100000000) {
                value = value * 10 + (s[i++] - '0');
            }
            while (i < s.size() && s[i] != '}') ++i;
            m.Push(value);
            return i + 1;
        }
        case 'l':  // the length of a string: none are kept
            m.Pop();
            m.Push(0);
            return i;
        case 'i':
            // Changed in place, so only a %p after the %i sees the raised numbers.
            m.Param(0) = Binary('+', m.Param(0), 1);
            m.Param(1) = Binary('+', m.Param(1), 1);
            return i;
        default:
            return std::string_view::npos;
    }
}

// Arithmetic, logic and conditions, from just after the operator `c`; npos when `c` is
// none of them.
std::size_t Operator(char c, std::string_view s, std::size_t i, Machine& m) {
    switch (c) {
        case '!':
            m.Push(!m.Pop());
            return i;
        case '~':
            m.Push(~m.Pop());
            return i;
        case '?':
        case ';':
            return i;
        case 't':
            // Zero means false: go on after the matching %e, or after %; when there is no else
            // part.
            return m.Pop() == 0 ? Skip(s, i, false) : i;
        case 'e':
            // Met while running, %e means that the part before it was taken, so the rest of the
            // condition is passed over.
            return Skip(s, i, true);
        case '+':
        case '-':
        case '*':
        case '/':
        case 'm':
        case '&':
        case '|':
        case '^':
        case '=':
        case '>':
        case '<':
        case 'A':
        case 'O': {
            // The right operand was pushed last and comes off first: "%p1%{8}%-" is the parameter
            // less 8.
            const int b = m.Pop();
            const int a = m.Pop();
            m.Push(Binary(c, a, b));
            return i;
        }
        default:
            return std::string_view::npos;
    }
}

}  // namespace

std::size_t ExpandCap(std::string_view s, std::initializer_list<int> params, char* out,
                      std::size_t room) {
    Machine m(params, out, room);
    std::size_t i = 0;
    while (i < s.size()) {
        // A lone % at the very end has no operator and is copied as it is.
        if (s[i] != '%' || i + 1 >= s.size()) {
            m.Put(s[i++]);
            continue;
        }
        const char c = s[i + 1];
        i += 2;
        if (c == '%') {
            m.Put('%');
        } else if (c == 'c') {
            m.Put(static_cast<char>(m.Pop()));
        } else if (const std::size_t next = Operand(c, s, i, m); next != std::string_view::npos) {
            i = next;
        } else if (const std::size_t after = Operator(c, s, i, m);
                   after != std::string_view::npos) {
            i = after;
        } else {
            // One back, because `c` is itself the first character of the printf form: the 'd' of
            // %d or the '0' of %03d.
            i = Format(s, i - 1, m);
        }
    }
    return m.Result();
}

}  // namespace qm::terminal
