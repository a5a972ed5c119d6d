// orva-reg: the installers' tool for the settings store, with the verbs and switches of
// the Windows "reg" command:
//   query  KEY [/v NAME | /ve] [/s]
//   add    KEY [/v NAME | /ve] [/t TYPE] [/s SEP] [/d DATA] [/f]
//   delete KEY [/v NAME | /ve | /va] [/f]
//   export KEY FILE [/y]
//   import FILE
// KEY starts with a root: HKLM, HKCU, HKCR, HKU, HKCC or their long forms.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace orva::regtool {

// Verbs that other parts of the suite add (e.g. "scramble"): the handler gets the
// arguments after the verb and returns the exit code.
using Verb =
    std::function<int(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)>;
void addVerb(const std::string& name, const std::string& usage, Verb verb);

// Runs one command; 0 on success, 1 on failure (one message on err naming the problem).
// Questions (overwrite? delete?) are read from in; end of input answers No.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        std::istream& in);

}  // namespace orva::regtool
