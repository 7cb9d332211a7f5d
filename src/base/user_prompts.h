// UserPrompts: the questions and notices of the source-file rules, with their
// exact texts. The application answers them with message boxes; tests answer
// them with fakes. Each method is called at the point where the user must see it.
#pragma once

namespace velkor {

inline constexpr const char* kNotFoundText = "对不起,该文件无法找到,可能已经被删除或是改名!";
inline constexpr const char* kNotFoundCaption = "文件找不到";
inline constexpr const char* kLargeFileText =
    "\r\n           文件大于64K,您确定要打开?\r\n\r\n"
    "注意:打开这么大的文件语法着色的等待时间可能会超过1分钟!";
inline constexpr const char* kLargeFileCaption = "这是汇编程序吗?";
inline constexpr const char* kTempNameText = "使用临时文件名 \"temp\" !";
inline constexpr const char* kTempNameCaption = "信息";

class UserPrompts {
public:
    virtual ~UserPrompts() = default;
    // Error icon, OK button, no owner.
    virtual void fileNotFound() = 0;
    // Question icon, OK and Cancel; true for OK. The implementation closes the
    // start-up splash first if it is still shown.
    virtual bool confirmLargeFile() = 0;
    // Information icon, owned by the editor view.
    virtual void usingTempName() = 0;
};

} // namespace velkor
