// The question asked of the terminal after a lone ESC: its primary attributes, whose answer
// comes after any rest of a key the terminal has already sent, and so tells the Esc key
// from the start of a key's sequence before the ESC delay is out.
#pragma once

#include <cstdint>

#include "terminal/terminal_restore.h"

namespace qm::terminal {

class EscQuestions {
  public:
    // An answer to the primary attributes: the start-up questions' comes first; each later
    // one answers a lone ESC.
    void Answered() {
        if (!answersAttributes_) {
            answersAttributes_ = true;
        } else if (outstanding_ > 0) {
            --outstanding_;
        }
    }
    // A lone ESC at `nowMs`: true when the question is to be asked now, and it is counted
    // as asked. A terminal that did not answer at start-up is never asked; one question
    // serves any number of ESCs before its answer, until AnswerWaitMs gives it up.
    bool Ask(int64_t nowMs) {
        if (!answersAttributes_) return false;
        if (outstanding_ > 0 && nowMs - askedMs_ < AnswerWaitMs) return false;
        outstanding_ = 1;  // one never answered is given up
        askedMs_ = nowMs;
        return true;
    }
    int Outstanding() const { return outstanding_; }
    // When the last answer still to come is given up, 0 for none.
    int64_t DueMs() const { return outstanding_ > 0 ? askedMs_ + AnswerWaitMs : 0; }
    void GiveUp() { outstanding_ = 0; }

  private:
    bool answersAttributes_ = false;  // it answered the primary attributes at start-up
    int outstanding_ = 0;             // asked after a lone ESC, and not yet answered
    int64_t askedMs_ = 0;             // when the last of them was asked
};

}  // namespace qm::terminal
