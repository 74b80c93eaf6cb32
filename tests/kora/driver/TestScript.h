#pragma once
// Test driver of the test build of Kora (main.cpp here): with KORA_TEST_SCRIPT=<file>
// the program works off the file's steps once its main window is shown, one a turn
// of the event loop, through the windows' own buttons and fields (found by object
// name: the window, then any child, "FormKunden/ToolButton2"). Steps, one a line
// ("#" starts a comment):
//   trigger PATH       click a button or action; the next step waits until it returns
//   open PATH          the same for a button that opens a modal dialog: the next
//                      steps act in the dialog
//   finish PATH        clicks the button that closes that dialog; the next step
//                      waits until the "open" step has returned
//   set PATH TEXT      line edit (as typed), combo box or page control (index)
//   select PATH ROW    makes a grid row the current one, as a click does
//   dump PATH FILE     writes a grid's rows ("a|b|c", UTF-8) to FILE
//   echo TEXT          writes TEXT to standard output
//   wait-input         waits for a line on standard input
// A step whose object does not exist yet waits for it (30 s at most). A failure is
// written to standard error and ends the program with status 3.
class TFormMain;

inline constexpr const char *kTestScriptEnv = "KORA_TEST_SCRIPT";
void StartTestScript(TFormMain &main);
