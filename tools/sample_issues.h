// The sample issue files: placeholder text laid out so that every article of the catalogue
// finds its lines where the catalogue says they are.
#pragma once

#include <filesystem>
#include <string>

#include "catalogue/issue_catalogue.h"

namespace qm::samples {

// Lines the sample file of `issue` holds: up to the last line that any of its runs or
// composite spans reaches, with the spans' skips applied as the loader applies them.
int RequiredLineCount(const catalogue::Issue& issue);

// The bytes of the sample file of issue `number` (1-12): code page 437, every line ended by
// CR LF, no line over 68 characters. The same bytes on every call.
std::string SampleIssueText(int number);

// Writes QLM-01.ASC and QLM-02.TXT ... QLM-12.TXT into `dir`, creating it when missing.
// Returns an empty string on success, otherwise a message that says what failed.
std::string WriteSampleIssues(const std::filesystem::path& dir);

}  // namespace qm::samples
