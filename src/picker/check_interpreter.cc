/*
 * Judges the interpreter a run would start and turns the outcome into at most one finding.
 * tellInterpreter takes the path from interpreterOf, has the process backend judge it, and on a
 * failure records a problem worded by whyNotStarted and returns the judged error number. Only when
 * no failure is known does it compare program names, and a COMSPEC interpreter of another name
 * then earns a note, which leaves the result at 0.
 */
#include "picker/check_interpreter.h"

#include <algorithm>
#include <optional>

#include "picker/check_wording.h"
#include "runtime/runtime.h"

namespace kelvoma {
namespace {

using Why = platform::StartJudgement::Why;

/// The last component of a path written with '/' or '\', in lower case and
/// without ".exe", for telling interpreters apart by name.
std::string programNameOf(const std::string& path) {
  // Without a separator the whole path is the name. "C:\DOS\COMMAND.COM" comes out as
  // "command.com", since ".exe" is the only extension dropped.
  const std::size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // Only A to Z are folded, whatever the locale, and bytes of 128 and above stay as they are.
  // Folding comes before the suffix test so that ".EXE" is dropped too.
  std::transform(name.begin(), name.end(), name.begin(), [](char byte) {
    return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
  });
  if (name.ends_with(".exe")) name.resize(name.size() - 4);
  return name;
}

}  // namespace

std::string whyNotStarted(const platform::StartJudgement& judgement, bool utf8) {
  // Only the three cases where the named interpreter itself fails put this text in their answer.
  const std::string about = shownBytes(judgement.about, utf8);
  switch (judgement.why) {
    case Why::starts:
      return "";
    case Why::missing:
      return "it does not exist";
    case Why::pathNotSearchable:
      return "a directory on its path may not be searched";
    case Why::pathNotDirectory:
      return "a component of its path is not a directory";
    case Why::notRegularFile:
      return "it is not a regular file";
    case Why::notExecutable:
      return "it is not executable";
    case Why::notRunHere:
      return "the system refuses to run it (a file system mounted noexec, or a policy)";
    case Why::noHeader:
      return "it starts with neither a #! line nor the header of a program the system runs";
    case Why::otherProgramForm:
      return "it is a program for another kind of machine, or of a form the system does not run";
    case Why::scriptLineUnreadable:
      return "its #! line names no interpreter the system can read";
    case Why::scriptInterpreterMissing:
      return "the interpreter its #! line names, " + about + ", does not exist";
    case Why::scriptInterpreterNotExecutable:
      return "the interpreter its #! line names, " + about + ", is not an executable file";
    case Why::scriptInterpreterNotStarted:
      return "the interpreter its #! line names, " + about + ", cannot be started itself";
    case Why::neededFileMissing:
      return "a file it needs to start, such as its loader, does not exist";
    case Why::tooManyLinks:
      return "too many symbolic links or #! interpreters stand in a row on its way";
    case Why::busy:
      return "it is open for writing";
    case Why::noMemory:
      return "the system has not the memory to start it";
    case Why::refused:
      return "the system refuses to start it";
  }
  // The switch has no default, so a compiler that warns of unhandled enumerators can point out a
  // new reason; a value outside the enumeration ends here.
  return "";
}

ErrorNumber tellInterpreter(Findings& findings, platform::Processes& processes,
                            const std::string& previewed, bool utf8) {
  const InterpreterChoice interpreter = interpreterOf(processes);
  const std::string& path = interpreter.path;
  const bool fromComspec = interpreter.namedByComspec;
  const std::optional<platform::StartJudgement> judgement = processes.judgeStart(path);
  // An empty judgement means the backend cannot tell. It does not count as a failure, and the name
  // comparison below still takes place.
  if (judgement && judgement->error != 0) {
    findings.problem("the interpreter " + shownBytes(path, utf8) +
                     (fromComspec ? ", which COMSPEC names," : ", beside kelvoma,") +
                     " cannot be started: " + whyNotStarted(*judgement, utf8) +
                     "; every run that copies ends with " + errorText(judgement->error));
    return judgement->error;
  }
  // Directory, case and ".exe" do not count: "C:\Tools\CMD.EXE" and "cmd.exe" both reduce to "cmd"
  // and give no note.
  if (fromComspec && programNameOf(path) != programNameOf(previewed))
    findings.note("COMSPEC names the interpreter " + shownBytes(path, utf8) + ", not " + previewed +
                  ": what it does with a copy command is its own; the"
                  " copies are judged here as " +
                  previewed + " makes them");
  return 0;
}

}  // namespace kelvoma
