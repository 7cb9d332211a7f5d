// The information texts, line by line.
#include "mainwnd/information_texts.h"

namespace velkor {

namespace {

std::vector<std::string> versionHistory(bool wide) {
    return {
        wide ? "*** Velkor 1.00 教学辅助类课件制作评测试用版1.0***"
             : "*** Velkor 1.00 教学辅助类课件制作评测试用版1.0 ***",
        "",
        "1.0 测试版本 2001.4.15",
        "-- 重新编写了编译和链接部分的代码",
        "-- 重新编写了读取文件部分的代码",
        "-- 更新了编译和链接使用的MK.COM和ON.COM",
        "-- 解决了一些内存泄漏的问题",
        "-- 增加了记录Workspace和Output位置的功能",
        "-- 增加了不同源程序的输出相对独立的特性",
        "-- 增加了Undo和Redo功能,可以不限次数!",
        "-- 增加了状态栏对于行列和选区的显示",
        "-- 增加了程序变量、过程及标号的定位功能",
        "-- 增加了全屏编辑的功能",
        "-- 具有Velkor基本选项设置",
        "-- 增加了智能对齐、增强了自动缩进的编辑功能",
        "-- 具有自动生成程序代码的Velkor Wizard向导",
        "-- 增加了DEBUG调试程序的调用",
        "-- 具有工作目录的选择功能",
        "-- 程序支持长文件名",
        "-- 自动记录Workspace和Output窗口的位置",
        "-- 增加了一些字符型操作符的着色处理",
        "-- 完成了包括编译链接及语法着色在内的基本的功能",
    };
}

std::vector<std::string> programmingHelp(bool wide) {
    return {
        wide ? "           *** Velkor 编程帮助 ***" : "   *** Velkor 编程帮助 ***",
        wide ? "          ...^_^正在加班加点的制作中^_^..." : "   ...正在加班加点的制作中...",
        "",
        "",
        "常见问题解决:如果在您输入代码的过程中发现有较严重的闪烁现象,",
        "请您调整Workspace和Output窗口使得编辑窗口的横向滚动条消失,",
        "这样就可以有效消除闪烁现象...",
    };
}

std::vector<std::string> debugSummary() {
    return {
        "assemble   A [address]",
        "compare    C range address",
        "dump       D [range]",
        "enter      E address [list]",
        "fill       F range list",
        "go         G [=address] [addresses]",
        "hex        H value1 value2",
        "input      I port",
        "load       L [address] [drive] [firstsector] [number]",
        "move       M range address",
        "name       N [pathname] [arglist]",
        "output     O port byte",
        "proceed    P [=address] [number]",
        "quit       Q",
        "register   R [register]",
        "search     S range list",
        "trace      T [=address] [value]",
        "unassemble U [range]",
        "write      W [address] [drive] [firstsector] [number]",
    };
}

} // namespace

std::vector<std::string> InformationTextLines(OutputText which, int screenWidth) {
    const bool wide = screenWidth > kNarrowScreenWidth;
    switch (which) {
    case OT_VERSION:
        return versionHistory(wide);
    case OT_PROGRAMMING_HELP:
        return programmingHelp(wide);
    case OT_DEBUG_HELP:
        return debugSummary();
    default:
        return {};
    }
}

std::string InformationTextTitle(OutputText which) {
    switch (which) {
    case OT_VERSION:
        return "版本信息";
    case OT_PROGRAMMING_HELP:
        return "Velkor编程帮助";
    case OT_DEBUG_HELP:
        return "Debug 指令帮助";
    default:
        return {};
    }
}

void ShowInformationText(OutputModel& output, OutputText which, int screenWidth) {
    output.SetOutputColumns("其它信息", InformationTextTitle(which), true);
    output.DeleteAllItems();
    const OutputLine empty;
    output.AddOutputLine(&empty, false);
    for (const std::string& line : InformationTextLines(which, screenWidth)) {
        const OutputLine row{"", line};
        output.AddOutputLine(&row, false);
    }
    output.m_nOutputText = which;
}

} // namespace velkor
