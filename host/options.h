// The host's command line: a command (render, params, state, edit) with its options, read and checked in full
// before anything is loaded, so a mistake costs nothing and names itself in one line.
#pragma once

#include <string>
#include <utility>
#include <vector>

enum class HostCommand { kNone, kHelp, kRender, kParams, kState, kEdit };

struct tagHostOptions {
  HostCommand m_command = HostCommand::kNone;
  std::string m_szComponent;  // empty: the bundle beside the program
  std::string m_szSong;
  std::string m_szOut;
  std::string m_szState;
  std::string m_szSnapshot;  // edit: the panel as a PNG file instead of a window to work in
  unsigned m_nRate = 44100;
  unsigned m_nBlock = 512;
  double m_dTail = 2.0;
  bool m_bProgram = false;
  int m_nBank = 0;
  int m_nProgram = 0;
  std::vector<std::pair<unsigned, float>> m_sets;  // parameter id, host value, in command-line order
  // Bank folders for this run only (bank, folder), over the settings' "bankfolderN".
  std::vector<std::pair<int, std::string>> m_banks;
};

// Parameter ids the component lists, and the host values it takes.
constexpr unsigned kLastParamId = 98;
constexpr int kLastBank = 99;
constexpr int kLastProgram = 127;

// False with a one-line reason on the first mistake.
bool parseHostOptions(int argc, char** argv, tagHostOptions* options, std::string* error);

// The usage text of --help.
const char* hostUsage();
