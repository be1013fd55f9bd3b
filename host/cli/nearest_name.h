// The valid name nearest to a mistyped one, for "did you mean ...?".
//
// A name is near when it is at most one edit away from what was typed (two
// for typed names of more than three letters, dashes not counted), an edit
// being one letter put in, left out, changed, or two neighbours swapped; or
// when what was typed (three letters or more) begins it. NearestName
// suggests only a name nearer than every other: with two as near, or none,
// it returns an empty string, since a wrong guess misleads more than none.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace flyover {

// Edits from `a` to `b` (restricted Damerau-Levenshtein distance); names
// longer than 64 characters count as far from everything.
std::size_t EditDistance(std::string_view a, std::string_view b);

std::string_view NearestName(std::string_view typed, std::span<const std::string_view> names);

}  // namespace flyover
