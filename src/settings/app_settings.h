// AppSettings, the in-memory copy of the program's settings, and
// MainFrameSettings, the main window's part in keeping it: reading it when the
// window is created, asking for the working folder on the first command,
// writing it back after the options dialog. Call order: LoadAtCreation() once,
// BeforeCommand() at the start of every command, SaveSettings() after OK.
#pragma once

#include <optional>
#include <string>

namespace velkor {

// The defaults are what a first start writes to the store.
struct AppSettings {
    int m_bHideAll = 1;
    int m_bUndoLimit = 1;
    int m_nUndoNum = 100;         // used as unsigned
    std::string m_strWorkingPath; // ends in the path separator
    int m_bCaseConst = 1;
    int m_bCaseKeyword = 1;
    int m_bCaseRegister = 1;
    int m_nConstUpper = 0; // 0 = to upper case, 1 = to lower case
    int m_nKeywordUpper = 0;
    int m_nRegisterUpper = 0;
    int m_nAutoSpace1 = 14;
    int m_nAutoSpace2 = 10;
    int m_bAutoBack = 0;
    int m_bAwComment = 1;
    std::string m_strStackSeg = "STACK_SEG";
    std::string m_strDataSeg = "DATA_SEG";
    std::string m_strCodeSeg = "CODE_SEG";
    int m_nRunTarget = 0; // where the run command runs programs: kRunInMachine or kRunInDosBox

    friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

// The run command's places: the built-in DOS machine in a window of the IDE, or DOSBox.
inline constexpr int kRunInMachine = 0;
inline constexpr int kRunInDosBox = 1;

// The ranges the options dialog allows: the two column widths (sliders) and
// the number of undo steps (used as unsigned).
inline constexpr int kMaxColumnWidth = 30;
inline constexpr unsigned kMinUndoSteps = 5;

// Whether `value` is one the options dialog can store as the number `name`
// (flags 0 or 1, widths 0 to kMaxColumnWidth, undo steps from kMinUndoSteps);
// a stored number out of its range counts as missing. Names that are not
// numbers of AppSettings answer false.
bool IsStoredNumberInRange(const char* name, int value);

inline constexpr const char* kWorkingPathPrompt =
    "请选择Velkor开发工具的工作目录 \n注意: Velkor 将目录下建立编译的临时文件及目标和可执行文件。";

class WorkingFolderAsker {
public:
    virtual ~WorkingFolderAsker() = default;
    // The folder picker (folders only, with a status line) owned by the main
    // window; nothing when the user cancels. The implementation closes the
    // start-up splash first if it is still shown.
    virtual std::optional<std::string> askWorkingFolder(const std::string& prompt,
                                                        const std::string& startFolder) = 0;
};

class MainFrameSettings {
public:
    explicit MainFrameSettings(WorkingFolderAsker& asker) : m_asker(asker) {}

    AppSettings m_settings;
    bool m_bAskWorkingPath = false; // set while the working folder is still to be asked for

    // At main-window creation: the stored working folder (or the flag), then LoadSettings(1).
    void LoadAtCreation();
    // 1: every setting but the working folder, missing ones (and numbers out
    // of their range) written back with their defaults. 0: the working folder, asked for when it is
    // not stored.
    void LoadSettings(int mode);
    // At the start of each command: the first one asks for the working folder if needed.
    void BeforeCommand();
    // Writes m_settings to the store. True when one of the six case settings
    // differs from what was stored, so the active editor must be recoloured.
    bool SaveSettings();
    // The folder of the program file, kept as "installpath" when the main window closes.
    static long WriteInstallPath(const std::string& programFile);

private:
    WorkingFolderAsker& m_asker;
};

// The working folder used when the user picks none: velkor-work in the home
// folder, created when missing.
std::string DefaultWorkingFolder();

// `folder` ending in the native separator (a root already does).
std::string withTrailingSeparator(std::string folder);

} // namespace velkor
