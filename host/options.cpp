// Reading the host's command line. Long options take their value as the next argument or after "=".
#include "host/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// The usage text in hostUsage spells these limits out by hand, so a change here needs the same
// change there.
constexpr unsigned kLowestRate = 8000;
constexpr unsigned kHighestRate = 384000;
constexpr unsigned kLargestBlock = 65536;
// Also written as 3600 in the --tail message of applyOption, not just in the usage text.
constexpr double kLongestTail = 3600.0;

// Accepts plain decimal digits within low..high, both ends included, and writes *out only on
// success, so a refused value leaves the option's default standing.
bool parseUnsigned(const std::string& text, unsigned low, unsigned high, unsigned* out) {
  // strtoul skips leading blanks and accepts a sign, turning "-1" into the largest unsigned long;
  // asking for a digit first rules out both, and the empty string too.
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  // strtoul sets errno on overflow but never clears it, so an old error would otherwise count
  // against a good number.
  errno = 0;
  char* end = nullptr;
  unsigned long v = strtoul(text.c_str(), &end, 10);
  // *end catches trailing text, as in "512x". The range is tested on the unsigned long, before the
  // cast could cut off high bits.
  if (errno != 0 || *end != '\0' || v < low || v > high) return false;
  *out = unsigned(v);
  return true;
}

// The strtod counterpart of parseUnsigned: signs and exponents pass, so "5e-1" is 0.5, and *out is
// again written only on success.
bool parseNumber(const std::string& text, double low, double high, double* out) {
  // For an empty string strtod returns 0 with end on the terminator, which the checks below would
  // take for a valid 0.
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  double v = strtod(text.c_str(), &end);
  // strtod also reads "nan" and "inf". A NaN is neither below low nor above high, so the range
  // test alone would let it through.
  if (errno != 0 || *end != '\0' || !std::isfinite(v) || v < low || v > high) return false;
  *out = v;
  return true;
}

// Splits at the first colon: "3:12" is bank 3, program 12. "3:" fails on its empty half and
// "3:1:2" on the colon left in the second. Both halves are checked before the options change.
bool parseProgram(const std::string& text, tagHostOptions* o) {
  size_t colon = text.find(':');
  unsigned bank, program;
  if (colon == std::string::npos || !parseUnsigned(text.substr(0, colon), 0, kLastBank, &bank) ||
      !parseUnsigned(text.substr(colon + 1), 0, kLastProgram, &program))
    return false;
  // Bank 0 with program 0 is a valid request and equals the defaults, so this flag is what tells
  // prepare in main.cpp to send the bank select and program change.
  o->m_bProgram = true;
  o->m_nBank = int(bank);
  o->m_nProgram = int(program);
  return true;
}

// "7=0.5" becomes the pair (7, 0.5). Unlike parseProgram and parseBank it writes its own message,
// since it can say which half is wrong.
bool parseSet(const std::string& text, tagHostOptions* o, std::string* error) {
  size_t eq = text.find('=');
  unsigned id;
  double value;
  if (eq == std::string::npos) {
    *error = "--set takes ID=VALUE, not '" + text + "'";
    return false;
  }
  if (!parseUnsigned(text.substr(0, eq), 0, kLastParamId, &id)) {
    *error = "no parameter '" + text.substr(0, eq) + "': ids are 0.." + std::to_string(kLastParamId);
    return false;
  }
  if (!parseNumber(text.substr(eq + 1), 0.0, 1.0, &value)) {
    *error = "parameter " + std::to_string(id) + " takes a host value from 0 to 1, not '" +
             text.substr(eq + 1) + "'";
    return false;
  }
  // Appended, not merged by id: prepare sets the pairs in this order, so with "--set 7=0.2 --set
  // 7=0.9" the 0.9 is set last.
  o->m_sets.emplace_back(id, float(value));
  return true;
}

// The first "=" ends the bank number, so a folder name may contain more of them. Only the form is
// checked here; applyBankFolders in main.cpp finds out whether the folder exists.
bool parseBank(const std::string& text, tagHostOptions* o) {
  const size_t eq = text.find('=');
  unsigned bank;
  if (eq == std::string::npos || eq + 1 == text.size() ||
      !parseUnsigned(text.substr(0, eq), 0, kLastBank, &bank))
    return false;
  o->m_banks.emplace_back(int(bank), text.substr(eq + 1));
  return true;
}

// Leaves *command alone when the word is no command. The spellings must match commandName, and the
// messages in parseHostOptions list them again.
bool isCommand(const std::string& word, HostCommand* command) {
  if (word == "render")
    *command = HostCommand::kRender;
  else if (word == "params")
    *command = HostCommand::kParams;
  else if (word == "state")
    *command = HostCommand::kState;
  else if (word == "edit")
    *command = HostCommand::kEdit;
  else
    return false;
  return true;
}

// Which options a command takes.
bool takes(HostCommand command, const std::string& option) {
  if (option == "--state" || option == "--bank") return true;
  // edit has a window to change the sound in and takes neither --program nor --set.
  if (command == HostCommand::kEdit) return option == "-o" || option == "--snapshot";
  // params writes no file; the two options accepted above are all it takes.
  if (command == HostCommand::kParams) return false;
  if (option == "-o" || option == "--program" || option == "--set") return true;
  return command == HostCommand::kRender && (option == "--rate" || option == "--block" || option == "--tail");
}

const char* commandName(HostCommand command) {
  switch (command) {
    case HostCommand::kRender:
      return "render";
    case HostCommand::kParams:
      return "params";
    case HostCommand::kState:
      return "state";
    case HostCommand::kEdit:
      return "edit";
    default:
      return "";
  }
}

// Stores one option's value, or sets the error and returns false. A single-valued option given
// twice keeps the last value; --set and --bank accumulate.
bool applyOption(const std::string& option, const std::string& value, tagHostOptions* o, std::string* error) {
  // Returns false so that a branch can report and leave in one statement.
  auto bad = [&](const std::string& what) {
    *error = option + " takes " + what + ", not '" + value + "'";
    return false;
  };
  if (option == "-o" || option == "--snapshot") {
    // An empty m_szOut or m_szSnapshot means "not given" further on: edit would close without
    // saving and give no reason.
    if (value.empty()) return bad("a file name");
    // Outputs are files only: a WAV file's sizes are written last, by seeking back, which a pipe cannot take.
    if (value == "-") {
      *error = option + " takes a file name, not '-': the host writes files only, never standard output";
      return false;
    }
  }
  if (option == "-o") {
    o->m_szOut = value;
  } else if (option == "--state") {
    // main.cpp skips the restore when m_szState is empty, so an empty name would be ignored
    // without a word.
    if (value.empty()) return bad("a file name");
    o->m_szState = value;
  } else if (option == "--snapshot") {
    o->m_szSnapshot = value;
  } else if (option == "--rate") {
    if (!parseUnsigned(value, kLowestRate, kHighestRate, &o->m_nRate))
      return bad("a rate in Hz from " + std::to_string(kLowestRate) + " to " + std::to_string(kHighestRate));
  } else if (option == "--block") {
    // The lower limit matters: with a block of 0 the render loop in main.cpp would never advance
    // its position and never end.
    if (!parseUnsigned(value, 1, kLargestBlock, &o->m_nBlock))
      return bad("a block size in frames from 1 to " + std::to_string(kLargestBlock));
  } else if (option == "--tail") {
    if (!parseNumber(value, 0.0, kLongestTail, &o->m_dTail)) return bad("seconds from 0 to 3600");
  } else if (option == "--bank") {
    if (!parseBank(value, o)) return bad("N=FOLDER with a bank N from 0 to " + std::to_string(kLastBank));
  } else if (option == "--program") {
    if (!parseProgram(value, o))
      return bad("BANK:PROG with a bank from 0 to " + std::to_string(kLastBank) +
                 " and a program from 0 to " + std::to_string(kLastProgram));
  } else {
    // Whatever no branch above names is parsed as --set. An option added to the known list in
    // parseHostOptions needs its own branch here.
    return parseSet(value, o, error);
  }
  return true;
}

}  // namespace

// Reads the arguments once, left to right, with m_command as the state: the first plain word is
// the command, later ones are positional. What depends on the whole line, the number of
// positionals and a required -o, is checked after the loop.
bool parseHostOptions(int argc, char** argv, tagHostOptions* o, std::string* error) {
  *o = tagHostOptions();
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Help ends the reading at once, so mistakes to its right go unreported, while one to its left
    // has already returned false.
    if (arg == "--help" || arg == "-h") {
      o->m_command = HostCommand::kHelp;
      return true;
    }
    // A lone "-" is not an option; it goes on as a plain word.
    if (arg.size() > 1 && arg[0] == '-') {
      std::string option = arg, value;
      bool inline_ = false;
      // Only long options split at "=", and at the first one: "--set=7=0.5" gives option "--set"
      // and value "7=0.5". "-o=x" stays whole and is refused as unknown.
      if (size_t eq = arg.find('='); arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
        option = arg.substr(0, eq);
        value = arg.substr(eq + 1);
        // Recorded separately because the value may be empty: "--tail=" must fail on its empty
        // value, not swallow the next argument.
        inline_ = true;
      }
      const bool known = option == "--component" || option == "-o" || option == "--state" ||
                         option == "--rate" || option == "--block" || option == "--tail" ||
                         option == "--program" || option == "--set" || option == "--snapshot" ||
                         option == "--bank";
      if (!known) {
        *error = "unknown option '" + option + "' (see --help)";
        return false;
      }
      if (option == "--component" ? o->m_command != HostCommand::kNone : !takes(o->m_command, option)) {
        *error = o->m_command == HostCommand::kNone ? option + " comes after a command (see --help)"
                                                    : std::string(commandName(o->m_command)) +
                                                          " takes no option " + option + " (see --help)";
        return false;
      }
      if (!inline_) {
        if (i + 1 >= argc) {
          *error = option + " needs a value (see --help)";
          return false;
        }
        // Taken as it stands, even with a leading dash: "--tail -1" is refused for its range, not
        // as an unknown option "-1".
        value = argv[++i];
      }
      if (option == "--component") {
        // main.cpp reads an empty m_szComponent as a request for the default bundle, so an empty
        // value would quietly load that one.
        if (value.empty()) {
          *error = "--component takes a bundle folder";
          return false;
        }
        o->m_szComponent = value;
      } else if (!applyOption(option, value, o, error)) {
        return false;
      }
      continue;
    }
    if (o->m_command == HostCommand::kNone) {
      if (!isCommand(arg, &o->m_command)) {
        *error = "unknown command '" + arg + "' (render, params, state or edit; see --help)";
        return false;
      }
      continue;
    }
    // Kept until the loop ends, since options may still follow the song's name.
    positional.push_back(arg);
  }
  if (o->m_command == HostCommand::kNone) {
    *error = "no command given (render, params, state or edit; see --help)";
    return false;
  }
  const size_t wanted = o->m_command == HostCommand::kRender ? 1 : 0;
  // The indexing in the message relies on this test: for render a non-empty list of the wrong size
  // has at least two entries, and for the others at least one.
  if (positional.size() != wanted) {
    *error = o->m_command == HostCommand::kRender
                 ? (positional.empty() ? "render needs a MIDI file (see --help)"
                                       : "render takes one MIDI file, not '" + positional[1] + "'")
                 : std::string(commandName(o->m_command)) + " takes no argument '" + positional[0] + "'";
    return false;
  }
  if (wanted) o->m_szSong = positional[0];
  // params only prints, and edit may be used without saving, which leaves render and state needing
  // a destination.
  if (o->m_command != HostCommand::kParams && o->m_command != HostCommand::kEdit && o->m_szOut.empty()) {
    *error = std::string(commandName(o->m_command)) + " needs -o OUT (see --help)";
    return false;
  }
  return true;
}

// One string literal joined from its lines, so the caller has nothing to free. The defaults it
// quotes (44100, 512, 2) repeat the initial values in tagHostOptions and have to be kept in step
// by hand.
const char* hostUsage() {
  return "usage: vexano-host [--component PATH] COMMAND ...\n"
         "\n"
         "Hosts the Vexano instrument component and drives it as a music application does.\n"
         "\n"
         "commands:\n"
         "  render SONG.mid -o OUT.wav [--rate HZ] [--block FRAMES] [--tail SECONDS]\n"
         "         [--state STATE.plist] [--program BANK:PROG] [--set ID=VALUE]... [--bank N=FOLDER]...\n"
         "      plays every channel event of a standard MIDI file through the instrument into a stereo\n"
         "      32-bit float WAV file of the song's length plus the tail\n"
         "  params [--state STATE.plist] [--bank N=FOLDER]...\n"
         "      lists the parameters: id, name, flags (r readable, w writable), current host value\n"
         "  state -o OUT.plist [--state IN.plist] [--program BANK:PROG] [--set ID=VALUE]...\n"
         "        [--bank N=FOLDER]...\n"
         "      writes the instrument's saved state as an XML property list\n"
         "  edit [--state IN.plist] [-o OUT.plist] [--snapshot PANEL.png] [--bank N=FOLDER]...\n"
         "      shows the instrument's editor in a window (titled Vexano) and prints the parameter\n"
         "      gestures it reports; closing the window, Ctrl+C or SIGTERM writes the state (-o);\n"
         "      --snapshot writes the drawn panel as a PNG and closes\n"
         "\n"
         "options:\n"
         "  --component PATH    the component bundle (default: VexanoAudioUnit.component beside the\n"
         "                      program, else in ../lib/ from it, where the install puts it)\n"
         "  -o FILE             the file to write; never one of the inputs, a folder, or a file you may\n"
         "                      not write; a symlink is written through, a replaced file keeps its mode\n"
         "  --rate HZ           the sampling rate, 8000 to 384000 (default 44100)\n"
         "  --block FRAMES      frames per render call, 1 to 65536 (default 512)\n"
         "  --tail SECONDS      what is rendered after the song's end, 0 to 3600 (default 2)\n"
         "  --state FILE        restores a saved state first\n"
         "  --program BANK:PROG sends bank select and program change (bank 0..99, program 0..127)\n"
         "  --set ID=VALUE      sets parameter ID (0..98) to the host value VALUE (0..1); repeatable\n"
         "  --bank N=FOLDER     bank N (0..99) plays the patch files of FOLDER for this run; the\n"
         "                      settings file is not changed; repeatable\n"
         "  -h, --help          shows this text\n"
         "\n"
         "settings: ~/.config/com.vexano.synth.plist ($XDG_CONFIG_HOME), section \"global\":\n"
         "  bankfolder0 .. bankfolder99 (bank folders), zipfolder, CCMap, coordinatesscale and the option\n"
         "  dialog's other settings\n"
         "\n"
         "exit: 0 done, 1 an error (one line on standard error), 2 a mistake on the command line,\n"
         "  130 render interrupted, or edit stopped by a second signal (nothing written)\n";
}
