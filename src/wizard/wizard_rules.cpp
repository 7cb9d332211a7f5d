// Wizard rules and the generator's file step: the old program wrote over an
// existing file without a word; here the user is asked first, and "no" writes
// nothing. The file goes through a temporary file, so a failed write leaves an
// older file whole.
#include "wizard/wizard_rules.h"

#include "base/whole_file_writer.h"
#include "editor/symbol_scan.h"
#include "settings/app_settings.h"
#include "settings/registry_key.h"

#include <QDir>
#include <QFileInfo>

#include <cctype>

namespace velkor {

namespace {

QString qPath(const std::string& path) {
    return QString::fromStdString(path);
}

std::string lowerAscii(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

void readColumnWidths(ColumnWidths& widths) {
    CRegistryKey key;
    if (key.Open() != ERROR_SUCCESS)
        return;
    int value = 0;
    if (key.GetDword("autospace1", value) == ERROR_SUCCESS &&
        IsStoredNumberInRange("autospace1", value))
        widths.a1 = value;
    if (key.GetDword("autospace2", value) == ERROR_SUCCESS &&
        IsStoredNumberInRange("autospace2", value))
        widths.a2 = value;
}

void addSkeletonSymbols(SymbolSink& symbols) {
    symbols.ResetSymbols();
    symbols.AddSymbol(SK_VARIABLE, "STACK_BUF", VT_DW);
    symbols.AddSymbol(SK_VARIABLE, "TOP", VT_EQU);
    symbols.AddSymbol(SK_PROCEDURE, "MAIN", 0);
    symbols.AddSymbol(SK_LABEL, "START:", 0);
    symbols.ExpandGroups(0);
}

} // namespace

std::string WithAsmExtension(const std::string& fileName) {
    if (fileName.size() <= 4 || lowerAscii(fileName.substr(fileName.size() - 4)) != ".asm")
        return fileName + ".Asm";
    return fileName;
}

WizardButtons WizardButtonStates(int currentPage, int pageCount, bool fileNameEmpty) {
    WizardButtons buttons;
    buttons.back = currentPage > 0;
    buttons.next = currentPage < pageCount - 1 && !fileNameEmpty;
    buttons.finish = !fileNameEmpty;
    return buttons;
}

ConfirmationTexts MakeConfirmationTexts(const WizardChoices& choices) {
    ConfirmationTexts texts;
    texts.path = choices.path();
    texts.codeSegment = choices.codeSegment ? choices.codeName : "无代码段";
    texts.dataSegment = choices.dataSegment ? choices.dataName : "无数据段";
    texts.stackSegment = choices.stackSegment ? choices.stackName : "无堆栈段";
    texts.returnMethod = choices.returnMethod == 1 ? "程序返回DOS将使用经典的 RET 方式"
                                                   : "程序返回DOS将使用标准的 INT 21H 方式";
    return texts;
}

SkeletonOutcome GenerateSkeletonFile(const WizardChoices& choices, ColumnWidths& widths,
                                     SymbolSink* symbols, const SkeletonHost& host) {
    const std::string path = choices.path();
    const QFileInfo target(qPath(path));
    SkeletonOutcome outcome = SkeletonOutcome::Written;

    if (target.exists() && !target.isDir() && !host.confirmReplace(path))
        return SkeletonOutcome::Declined;

    // The creation step: a folder that does not exist, a name that is a folder
    // or an empty name cannot become the file; the tree is left alone then.
    const bool creatable =
        !choices.fileName.empty() && !target.isDir() && QFileInfo(target.absolutePath()).isDir();
    if (!creatable) {
        outcome = SkeletonOutcome::CreateFailed;
    } else {
        readColumnWidths(widths);
        const std::string text = BuildSkeletonText(choices, widths.a1, widths.a2);
        if (choices.codeSegment == 1 && symbols)
            addSkeletonSymbols(*symbols);
        if (!WriteWholeFile(path, text).ok)
            outcome =
                target.exists() ? SkeletonOutcome::WriteFailed : SkeletonOutcome::CreateFailed;
    }
    if (outcome != SkeletonOutcome::Written)
        host.reportFailure(std::string(kCreateFailedText) + path);
    host.openDocument(path);
    return outcome;
}

} // namespace velkor
