/*
 * Measures the typed name against each valid one and keeps the nearest within a limit, noting
 * whether a second name shares its distance. EditDistance works in fixed arrays on the stack, so
 * its length check must come before any row is filled.
 */
#include "cli/nearest_name.h"

#include <algorithm>
#include <array>

namespace flyover {
namespace {

// Beyond this no command word or flag goes, and the table stays on the stack.
constexpr std::size_t kLongestName = 64;
// Above any distance the table can give (at most 64), and so above every limit in NearestName.
constexpr std::size_t kFar = 1000;

std::size_t Letters(std::string_view name) {
    const std::size_t dashes = name.find_first_not_of('-');
    return dashes == std::string_view::npos ? 0 : name.size() - dashes;
}

}  // namespace

std::size_t EditDistance(std::string_view a, std::string_view b) {
    if (a.size() > kLongestName || b.size() > kLongestName) {
        return kFar;
    }
    // Three rows of the table: the one before last, the last and this one.
    using Row = std::array<std::size_t, kLongestName + 1>;
    // First read at i = 2, when the shifts below have put row 0 in it.
    Row older{};
    Row last{};
    Row row{};
    for (std::size_t j = 0; j <= b.size(); ++j) {
        last[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + change});
            // Two neighbours swapped cost one edit: "ab" to "ba" gives 1, not the 2 of changing
            // both letters.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                row[j] = std::min(row[j], older[j - 2] + 1);
            }
        }
        older = last;
        last = row;
    }
    return last[b.size()];
}

std::string_view NearestName(std::string_view typed, std::span<const std::string_view> names) {
    const std::size_t letters = Letters(typed);
    const std::size_t limit = letters > 3 ? 2 : 1;
    std::size_t best = kFar;
    std::string_view nearest;
    bool tied = false;
    for (const std::string_view name : names) {
        std::size_t distance = EditDistance(typed, name);
        // "rec" is three edits from "record" but its limit is 1: as a beginning it counts as 1.
        if (letters >= 3 && name.size() > typed.size() && name.substr(0, typed.size()) == typed) {
            distance = std::min(distance, limit);
        }
        if (distance > limit || distance > best) {
            continue;
        }
        // A strictly nearer name clears an earlier tie.
        tied = distance == best && name != nearest;
        if (distance < best) {
            best = distance;
            nearest = name;
        }
    }
    return tied ? std::string_view() : nearest;
}

}  // namespace flyover
