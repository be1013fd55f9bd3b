// flyover_docs: writes what the build installs beside flyover, from the same
// flag tables as its help (cli/help_text.h):
//
//   flyover_docs man FILE [DATE]   the manual page, flyover.1, dated DATE
//   flyover_docs completion FILE   the bash completion script
//
// Exit code 0, or 1 when FILE cannot be written, 2 on a bad command line.
#include <cstdio>
#include <string>
#include <string_view>

#include "cli/help_text.h"
#include "files/atomic_file.h"

// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv) {
    const std::string_view what = argc > 1 ? argv[1] : "";
    if (argc != 3 && !(argc == 4 && what == "man")) {
        std::fputs("usage: flyover_docs man FILE [YYYY-MM-DD] | completion FILE\n", stderr);
        return 2;
    }
    std::string text;
    if (what == "man") {
        text = flyover::ManPageText(argc == 4 ? argv[3] : "");
    } else if (what == "completion") {
        text = flyover::BashCompletionText();
    } else {
        std::fprintf(stderr, "flyover_docs: unknown kind '%s'\n", argv[1]);
        return 2;
    }
    std::string error;
    if (!flyover::WriteFileAtomically(argv[2], error, [&](flyover::ByteSink sink) {
            return sink.Write(text.data(), text.size());
        })) {
        std::fprintf(stderr, "flyover_docs: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
