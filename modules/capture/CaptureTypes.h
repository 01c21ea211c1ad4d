#pragma once
// Values that the capture run, the overlay and the editor share.

namespace snapdeck {

enum class CaptureMode : int {
  None = -1,  // the user abandoned the prepare dialog: no overlay
  WindowOrRegion = 3,
};

enum class CaptureResult : int {
  Finished = 1,
  Cancelled = 2,
};

namespace CaptureFlags {
inline constexpr int NoTipsDialog = 1;
}

// Resource numbers of the module.
inline constexpr int kIconApp = 202;
inline constexpr int kDialogTips = 1051;
inline constexpr int kDialogOverlay = 134;
inline constexpr int kDialogMagnifier = 135;
inline constexpr int kDialogToolbar = 207;
inline constexpr int kButtonStart = 204;
inline constexpr int kCursorHover = 131;
inline constexpr int kCursorDrag = 132;
inline constexpr int kSoundShutter = 213;  // WAVE: PCM, mono, 22,050 Hz, 8 bits

// Toolbar commands.
inline constexpr int kToolSelect = 32768;
inline constexpr int kToolRect = 32769;
inline constexpr int kToolLine = 32770;
inline constexpr int kToolRect2 = 32771;
inline constexpr int kToolCircle = 32772;
inline constexpr int kToolScribble = 32773;
inline constexpr int kToolText = 32774;
inline constexpr int kCommandCopy = 32775;
inline constexpr int kCommandSaveAs = 32780;
inline constexpr int kCommandCancel = 32781;
inline constexpr int kCommandFinish = 32782;
inline constexpr int kCommandUndo = 32783;
inline constexpr int kCommandFormat = 32790;

// The module instance, for its resources (cursors, icons).
inline constexpr unsigned long kModuleInstance = 0x5D0C;

}  // namespace snapdeck
