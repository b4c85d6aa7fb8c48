#include "cli/manual.h"

#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "common/pic/devices.h"

#ifndef QD_VERSION
#define QD_VERSION "unknown"
#endif

namespace qdcli {

namespace {

std::string ChipWords(bool with_none) {
  std::string words;
  for (const qd::pic::Device& device : qd::pic::kDevices) words.append(words.empty() ? "" : " ").append(device.Name);
  return with_none ? words + " none" : words;
}

// ".TP" and the option as a tag: bold name, italic argument.
std::string OptionTag(std::string_view name, std::string_view argument, std::string_view short_name = "") {
  std::string tag = ".TP\n";
  if (!short_name.empty()) tag += "\\fB" + TroffText(short_name) + "\\fR, ";
  tag += "\\fB" + TroffText(name) + "\\fR";
  if (!argument.empty()) tag += " \\fI" + TroffText(argument) + "\\fR";
  return tag + "\n";
}

std::string Paragraph(std::string_view text) { return TroffText(text) + "\n"; }

constexpr char kDescription[] =
    "Runs the Quarden workbench: the menu program QDMAIN02, then what C:\\PIC\\QD2.BAT says, until it is empty. "
    "With a command, does that one job on the chip instead. The workbench programs PIC16C84, PIC16F84 and "
    "PIC16F87x chips through a programmer board on the parallel port, or on the simulated board with a "
    "simulated chip in its socket (the default), so that everything can be tried without hardware.";

constexpr char kMakefile[] =
    "build/main.hex: main.asm\n"
    "\tmkdir -p build\n"
    "\tgpasm -o build/main.hex main.asm\n"
    "\n"
    "flash: build/main.hex\n"
    "\tqd program build/main.hex --chip 16F877 --keep-eeprom\n"
    "\n"
    ".PHONY: flash\n";

// A literal block: every line as it is.
std::string Literal(std::string_view text) {
  std::string out = ".PP\n.nf\n.RS 4\n";
  std::istringstream lines{std::string(text)};
  for (std::string line; std::getline(lines, line);) out += (line.empty() ? "" : TroffText(line)) + "\n";
  return out + ".RE\n.fi\n";
}

constexpr char kCompletionHead[] =
    "# bash completion for qd, the Quarden workbench: made from qd's own option\n"
      "# tables when qd is built (do not edit). Plain bash is enough: source it,\n"
      "# or leave it where bash-completion looks.\n"
      "\n"
      "# Paths for the word being completed: -d folders only, -f any file, or the\n"
      "# file name endings given (case aside) and the folders on the way to them.\n"
      "_qd_paths() {\n"
      "  local kind=$1 path lower end\n"
      "  shift\n"
      "  compopt -o filenames 2>/dev/null\n"
      "  if [[ $kind == -d ]]; then\n"
      "    COMPREPLY=($(compgen -d -- \"$cur\"))\n"
      "    return\n"
      "  fi\n"
      "  COMPREPLY=()\n"
      "  while IFS= read -r path; do\n"
      "    if [[ -d $path || $kind == -f ]]; then\n"
      "      COMPREPLY+=(\"$path\")\n"
      "      continue\n"
      "    fi\n"
      "    lower=$(printf '%s' \"$path\" | tr '[:upper:]' '[:lower:]')\n"
      "    for end in \"$@\"; do\n"
      "      [[ $lower == *.$end ]] && COMPREPLY+=(\"$path\")\n"
      "    done\n"
      "  done < <(compgen -f -- \"$cur\")\n"
      "}\n"
      "\n"
      "_qd() {\n"
      "  local cur=${COMP_WORDS[COMP_CWORD]} prev= command= own= files= i word\n";

constexpr char kCompletionCommandWord[] =
      "  (( COMP_CWORD > 0 )) && prev=${COMP_WORDS[COMP_CWORD-1]}\n"
      "  COMPREPLY=()\n"
      "  # The command: the first word that is neither an option nor an option's value.\n"
      "  for (( i = 1; i < COMP_CWORD; i++ )); do\n"
      "    word=${COMP_WORDS[i]}\n"
      "    case \" $valued \" in *\" $word \"*) (( i++ )); continue ;; esac\n"
      "    case $word in -*) ;; *) command=$word; break ;; esac\n"
      "  done\n";

}  // namespace

std::string TroffText(std::string_view text) {
  std::string out;
  bool line_start = true;
  for (char c : text) {
    if (line_start && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
    line_start = c == '\n';
  }
  return out;
}

std::string ManPage() {
  std::string page;
  page += ".\\\" Made from qd's own option tables when qd is built: do not edit.\n";
  page += ".TH QD 1 \"\" \"Quarden " QD_VERSION "\" \"User Commands\"\n";
  page += ".nh\n.ad l\n";
  page += ".SH NAME\nqd \\- the Quarden PIC programming workbench and its command line\n";
  page += ".SH SYNOPSIS\n.B qd\n[\\fIoptions\\fR]\n.br\n.B qd\n\\fICOMMAND\\fR [\\fIarguments\\fR] [\\fIoptions\\fR]\n";
  page += ".br\n.B qd\n\\fB\\-\\-help\\fR | \\fB\\-\\-version\\fR\n";
  page += ".SH DESCRIPTION\n" + Paragraph(kDescription);
  page += ".PP\n" + Paragraph(kSettingsNote);

  page += ".SH COMMANDS\n";
  for (const Command& command : Commands()) {
    page += ".SS \"qd " + TroffText(command.name) + "\"\n";
    page += ".B qd " + TroffText(command.name) + "\n" + Paragraph(command.synopsis);
    page += ".PP\n" + Paragraph(command.summary);
    page += ".PP\n" + Paragraph(command.details);
    page += ".PP\n" + Paragraph(command.notes);
    page += ".PP\nOptions: ";
    std::string names;
    std::istringstream options{std::string(command.options)};
    for (std::string option; options >> option;) names += (names.empty() ? "" : ", ") + option;
    if (!command.settings_shown.empty()) names += ", " + std::string(command.settings_shown);
    page += Paragraph("--chip, " + names + " and the settings options.");
  }

  page += ".SH SETTINGS OPTIONS\n";
  for (const SettingOption& option : SettingOptions()) {
    page += OptionTag(option.name, option.argument);
    page += Paragraph(About(option.about));
    page += option.setting.empty() ? std::string(".IP\nNo setting of its own.\n")
                                   : ".IP\nSetting: \\fB" + TroffText(option.setting) + "\\fR.\n";
  }
  page += OptionTag("--help", "", "-h");
  page += Paragraph("this listing, or with a command its usage");
  page += OptionTag("--version", "");
  page += Paragraph("the version and the devices known");

  page += ".SH COMMAND OPTIONS\n";
  for (const CommandOption& option : CommandOptions()) {
    page += OptionTag(option.name, option.argument, option.short_name);
    page += Paragraph(option.about);
    page += ".IP\n" + Paragraph("With " + CommandsTaking(option.name) + ".");
  }

  page += ".SH EXIT STATUS\n";
  for (const ExitStatus& status : ExitStatuses()) {
    page += ".TP\n.B " + TroffText(status.status) + "\n" + Paragraph(status.meaning);
  }

  page += ".SH ENVIRONMENT\n";
  for (const SettingOption& option : SettingOptions()) {
    if (option.setting.empty()) continue;
    page += ".TP\n.B " + TroffText(option.setting) + "\n" +
            Paragraph("as " + std::string(option.name) + " " + std::string(option.argument) + ".");
  }
  page += ".TP\n.BR VISUAL \", \" EDITOR\n" +
          Paragraph("the editor the menu's E opens; else the first of editor, nano and vi.");
  page += ".TP\n.B QD_FIRST_PROGRAM\n" +
          Paragraph("a test hook: the program started in place of qdmain02.");

  page += ".SH FILES\n";
  page += ".TP\n.I ~/.local/share/quarden\n" +
          Paragraph("the drive root (QD_ROOT): the DOS drives as C/, D/ ..., and the board folder.");
  page += ".TP\n.I $QD_ROOT/C/PIC\n" +
          Paragraph("the work files the programs keep their state in (QDFACTS.TXT, QDDEFALT.TXT, QD2.BAT ...), "
                    "written by setup on the first start.");
  page += ".TP\n.I $QD_ROOT/board/CHIP.hex\n" +
          Paragraph("the simulated chip's memories as Intel HEX, one file per chip (" + ChipWords(false) + ").");

  page += ".SH EXAMPLES\n";
  page += Paragraph("Program a chip from gpasm's HEX file, keeping what its EEPROM holds, then read it back:");
  page += Literal("qd program build/main.hex --chip 16F877 --keep-eeprom\nqd read back.hex --chip 16F877");
  page += Paragraph("Write only the EEPROM bytes of a file, leaving program memory as it is:");
  page += Literal("qd program data.hex --only eeprom");
  page += Paragraph("Program from a pipe, and run the chip for a million cycles in gpsim:");
  page += Literal("srec_cat main.s19 -motorola -o - -intel | qd program -\nqd run --cycles 1000000");
  page += Paragraph("A Makefile whose make flash builds with gpasm and programs the chip; make stops with qd's "
                    "status when anything fails:");
  page += Literal(kMakefile);
  page += ".SH SEE ALSO\n.BR gpasm (1),\n.BR gpsim (1)\n";
  return page;
}

std::string BashCompletion() {
  std::string settings, valued, command_cases, value_cases;
  for (const SettingOption& option : SettingOptions()) {
    settings.append(" ").append(option.name);
    valued.append(" ").append(option.name);
  }
  for (const CommandOption& option : CommandOptions()) {
    if (!option.argument.empty()) valued.append(" ").append(option.name);
  }
  const auto value_case = [&](std::string_view name, std::string_view completion) {
    std::string action;
    if (completion == "@dir") {
      action = "_qd_paths -d";
    } else if (completion == "@file") {
      action = "_qd_paths -f";
    } else if (completion == "@chip") {
      action = "COMPREPLY=($(compgen -W \"" + ChipWords(false) + "\" -- \"$cur\"))";
    } else if (completion == "@socket") {
      action = "COMPREPLY=($(compgen -W \"" + ChipWords(true) + "\" -- \"$cur\"))";
    } else if (!completion.empty()) {
      action.append("COMPREPLY=($(compgen -W \"").append(completion).append("\" -- \"$cur\"))");
    }
    value_cases.append("    ").append(name).append(") ").append(action).append(action.empty() ? "" : "; ");
    value_cases.append("return ;;\n");
  };
  for (const SettingOption& option : SettingOptions()) value_case(option.name, option.completion);
  for (const CommandOption& option : CommandOptions()) {
    if (!option.argument.empty()) value_case(option.name, option.completion);
  }
  std::string commands;
  for (const Command& command : Commands()) {
    commands.append(commands.empty() ? "" : " ").append(command.name);
    std::string own;
    std::istringstream names{std::string(command.options)};
    for (std::string name; names >> name;) {
      own.append(" ").append(name);
      if (const CommandOption* option = FindCommandOption(name); option != nullptr && !option->short_name.empty()) {
        own.append(" ").append(option->short_name);
      }
    }
    const std::string files = command.files == "@image" ? "hex obj" : command.files == "@hex" ? "hex" : "";
    command_cases.append("    ").append(command.name).append(") own=\"").append(own.substr(own.empty() ? 0 : 1));
    command_cases.append("\" files=\"").append(files).append("\" ;;\n");
  }
  std::string script = kCompletionHead;
  script.append("  local valued=\"").append(valued.substr(1)).append("\"\n");
  script.append(kCompletionCommandWord);
  script.append("  case $prev in\n").append(value_cases).append("  esac\n");
  script.append("  case $command in\n").append(command_cases).append("  esac\n");
  script.append("  if [[ $cur == -* ]]; then\n");
  script.append("    COMPREPLY=($(compgen -W \"").append(settings.substr(1)).append(" --help --version $own\" -- \"$cur\"))\n");
  script.append("  elif [[ -z $command ]]; then\n");
  script.append("    COMPREPLY=($(compgen -W \"").append(commands).append("\" -- \"$cur\"))\n");
  script.append("  elif [[ -n $files ]]; then\n    _qd_paths -e $files\n  fi\n}\ncomplete -F _qd qd\n");
  return script;
}

}  // namespace qdcli
