// Every text QDPROG02 shows or writes, in one place.
#pragma once

namespace qdprog::text {

// Files.
inline constexpr char kSourceDir[] = "C:\\PIC\\";
inline constexpr char kSourceExt[] = ".ASM";
// The three QDTEMP names carry no folder, unlike the full paths below. The whole-process benchmark
// reads QDTEMP.ERR from the PIC folder.
inline constexpr char kRefFile[] = "QDTEMP.REF";
inline constexpr char kErrFile[] = "QDTEMP.ERR";
inline constexpr char kLstFile[] = "QDTEMP.LST";
inline constexpr char kHandOffFile[] = "C:\\PIC\\QDFILE.TXT";
inline constexpr char kDefaultsFile[] = "C:\\PIC\\QDDEFALT.TXT";
inline constexpr char kErrorsFile[] = "C:\\PIC\\QDERRORS.TXT";
inline constexpr char kBrowsePattern[] = "C:\\PIC\\*.ASM";
// The assembler benchmark compares the program started on exit with its own literal QDMAIN02, so
// keep the two in step.
inline constexpr char kMainProgram[] = "QDMAIN02";
inline constexpr char kBrowser[] = "QDDIR03";

// Start screen.
inline constexpr char kTitleStart[] = "****** ASSEMBLE .OBJ FILE FROM TASM SOURCE CODE ";
// Begins with a space just as kTitleStart ends with one, which sets off text placed between them.
inline constexpr char kTitleEnd[] = " ******";
inline constexpr char kIncludeNote[] = "THIS PROGRAM NOW HANDLES .INCLUDE & $INCLUDE FILES";

// Source selection.
inline constexpr char kSearched[] = "SOURCE FILE SEARCHED IS ";
inline constexpr char kUnchosen[] = "xxx";
inline constexpr char kOutputTo[] = "OUTPUT TO ";
// The closing space lets kPlus follow directly: "xxx.OBJ " and "+ " join as "xxx.OBJ + ".
inline constexpr char kUnchosenObj[] = "xxx.OBJ ";
inline constexpr char kPlus[] = "+ ";
inline constexpr char kAnd[] = " & ";
// The key labels here and kKeyE are all padded to 8 characters, so the descriptions after them
// line up.
inline constexpr char kKeyEnter[] = "<ENTER> ";
inline constexpr char kSelectDefault[] = "SELECT DEFAULT FILE";
inline constexpr char kKeyD[] = "   D    ";
inline constexpr char kDirectory[] = "DIRECTORY DISPLAY";
inline constexpr char kKeyM[] = "   M    ";
inline constexpr char kGotoMenu[] = "GOTO MAIN QUARDEN MENU";
inline constexpr char kProcessWhich[] = "PROCESS WHICH FILE                   ";
inline constexpr char kDefaultIs[] = "DEFAULT =            ";
// Padded to the same 21 characters as kDefaultIs, so a name written after either one starts in the
// same column.
inline constexpr char kNewDefault[] = "NEW DEFAULT =        ";
inline constexpr char kFileNotFound[] = "FILE NOT FOUND ";

// Stages.
inline constexpr char kStage1[] = " 1 SPLITTING ";
// The stage number is part of each text, so adding or moving a stage means renumbering the others
// by hand.
inline constexpr char kStage2[] = " 2 SORTING EQUATES";
inline constexpr char kStage3[] = " 3 PROCESSING SOURCE CODE";
inline constexpr char kStage4[] = " 4 ALLOCATING JUMPS";
inline constexpr char kStage5[] = " 5 CREATING OUTPUT FILES";
inline constexpr char kStage6[] = " 6 FINISHED ASSEMBLY";
inline constexpr char kErrorsIs[] = "ERRORS =";
inline constexpr char kDetails[] = "DETAILS IN .LST AND .ERR FILES";
inline constexpr char kByteCount[] = "BYTE COUNT OF ";
inline constexpr char kCode[] = " CODE =";
inline constexpr char kSourceLines[] = "ORIGINAL SOURCE CODE LINES =";
// In place of the byte count when the assembly had errors.
inline constexpr char kNoObjWritten[] = "NO .OBJ WRITTEN -";
// kNoObjWritten ends at its dash, so joining the two directly would give "-ERRORS"; the gap has to
// come from how they are placed.
inline constexpr char kNoObjErrors[] = "ERRORS";

// Too long.
inline constexpr char kTooLong1[] = "PROBLEM - YOUR SOURCE CODE FILE IS TOO LONG";
inline constexpr char kTooLong2[] = "THE FILE LENGTH MUST BE LESS THAN";
inline constexpr char kTooLong2End[] = "LINES";
inline constexpr char kTooLong3[] = "SO EDIT IT TO REMOVE SOME BLANK LINES";

// Final menu.
inline constexpr char kFinished[] = "FINISHED";
inline constexpr char kViewErrors[] = "  VIEW .ERR ERROR FILE ";
inline constexpr char kProgramWith[] = "  PROGRAM PIC WITH ";
inline constexpr char kKeyE[] = "   E    ";
inline constexpr char kEditSource[] = "  EDIT SOURCE CODE     ";
inline constexpr char kAnyOther[] = "ANY OTHER";
// Same words as kGotoMenu behind two leading spaces; a change of wording belongs in both.
inline constexpr char kGotoMenuFinal[] = "  GOTO MAIN QUARDEN MENU";

// Error file and listing.
inline constexpr char kErrorsList[] = "ERRORS LIST ";
inline constexpr char kListFile[] = " LIST FILE ";
// The whole-process benchmark searches QDTEMP.ERR for exactly this text, in capitals with one
// space, and reports errors in the source if it is absent.
inline constexpr char kNoErrors[] = "NO ERRORS";
inline constexpr char kNoOrigin[] = "NO .ORG value found";
inline constexpr char kWrongOrigin[] = "wrong .ORG found";
inline constexpr char kInsufficientOrigins[] = "insufficient .ORG values";
inline constexpr char kStopped[] = "assembly stopped by KORVEL error";
inline constexpr char kStoppedAt[] = "at line";
inline constexpr char kOriginBack[] = "ORG goes back over code at line";
// The leading space leaves room for a count in front, as in "3 duplicate equates".
inline constexpr char kDuplicateEquates[] = " duplicate equates";
inline constexpr char kDuplicateLabels[] = " duplicate labels";
inline constexpr char kLabelUnknown[] = "label/equate unknown at line";
inline constexpr char kCommandUnfound[] = "command unfound at line";
inline constexpr char kEquateUnknown[] = "equate unknown at line";
inline constexpr char kDestinationMissing[] = "destination (W/F or bit) missing at line";
inline constexpr char kOperandNotUnderstood[] = "operand not understood: ";
// Has a leading space, unlike kStoppedAt, so it can follow an operand: "operand not understood: "
// then "FOO" then " at line".
inline constexpr char kAtLine[] = " at line";
// Errors of this assembler's own limits.
inline constexpr char kIncludeNotFound[] = "include file not found at line";
inline constexpr char kDefineLoop[] = "define leads back to itself at line";
// The limits in these four messages are plain text, not taken from the tables, so a change of
// capacity must be repeated here.
inline constexpr char kEquateTableFull[] = "equate table full (300) at line";
inline constexpr char kDefineTableFull[] = "define table full (20) at line";
inline constexpr char kLabelTableFull[] = "label table full (1000) at line";
inline constexpr char kJumpTableFull[] = "label references full (1000) at line";
inline constexpr char kEquatesTotal[] = "EQUATES VALUES - TOTAL";
inline constexpr char kUsageNote[] = "'*' MARKS USAGE (LINE LEN LIMIT 75) - THOSE WITHOUT '*' NOT USED";
inline constexpr char kLabelsTotal[] = "LABEL VALUES - TOTAL";
// The semicolon makes the line a comment in PIC assembler source, so it generates no code.
inline constexpr char kEndInclude[] = ";endinclude ";

// Error viewer and printing.
inline constexpr char kShowErrors[] = "***** SHOW ASSEMBLY ERRORS *****";
inline constexpr char kTotal[] = " TOTAL";
inline constexpr char kMoreErrors[] = "MORE ERRORS - PRESS ANY KEY";
// No trailing space, unlike kKeyEnter, because kViewerEdit brings its own leading one.
inline constexpr char kViewerEnter[] = "<ENTER>";
inline constexpr char kViewerEdit[] = " EDIT SOURCE CODE  ";
inline constexpr char kViewerP[] = " P";
inline constexpr char kViewerPrint[] = " PRINT ERRORS LIST (FOLLOWED BY RETURN TO EDIT)";
inline constexpr char kViewerOther[] = "ANY OTHER KEY";
inline constexpr char kViewerMenu[] = " GOTO MAIN QUARDEN MENU";
inline constexpr char kPrinterReady[] = "ENSURE PRINTER IS READY!";
inline constexpr char kPrinterNotReady[] = "PRINTER NOT READY ";
// Continues kPrinterNotReady, whose final space separates it from this dash.
inline constexpr char kCheckPrinter[] = "- CHECK IT THEN PRESS <ENTER>";
inline constexpr char kOk[] = "OK";

// Run-time error handling.
inline constexpr char kCategoryNotFound[] = "  CATEGORY NOT FOUND - ";
inline constexpr char kPressEnterFor[] = "IF NECESSARY PRESS ENTER FOR ";
// The DOS wildcard for every file name; after kPressEnterFor it reads "IF NECESSARY PRESS ENTER
// FOR *.*".
inline constexpr char kAllFiles[] = "*.*";
inline constexpr char kWhichCategory[] = "WHICH NEW DIRECTORY CATEGORY TO TRY ";
inline constexpr char kErrorOccurred[] = "AN ASSEMBLY PROGRAM ERROR HAS OCCURRED, KORVEL NUMBER";
inline constexpr char kRestart[] = "PRESS ANY KEY TO RESTART ASSEMBLY SCREEN";

}  // namespace qdprog::text
