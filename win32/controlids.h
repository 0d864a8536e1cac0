// The window classes and control ids of tessarin.exe's windows: GetDlgItem finds the controls by
// them, in the program and in the window tests that drive it from outside.
#pragma once

namespace tessarin::win32 {

inline constexpr wchar_t kMainWindowClass[] = L"TessarinMainForm";
inline constexpr wchar_t kDirSelectClass[] = L"TessarinDirSelect";
inline constexpr wchar_t kCodeConfirmClass[] = L"TessarinCodeConfirm";

// The main window.
enum ControlId : int {
    kLabel1 = 101,
    kLabel2,
    kImage1,
    kSpeedButton1,
    kCodeMemo,
    kShowCodeBtn,
    kConvBtn,
    kExitBtn,
    kOpenBtn,
    kDeConvBtn,
    kCodeProgress,
    kDirSelectBtn,
    kPanel1,
    kLabel3,
    kLabel4,
    kLabel5,
    kConvAlg,
    kConvAlgItem0,
    kConvAlgItem1,
    kConvAlgItem2,
    kGroupBox1,
    kUseFileName,
    kUseFolderName,
    kRichEdit1,
    kStopBtn,
};

// The folder dialog.
enum DirSelectId : int {
    kDirLabel1 = 201,
    kDirLabel2,
    kDirLabel3,
    kDirLbl,
    kDirectoryListBox1,
    kDriveComboBox1,
    kDirOKBtn,
    kDirCancelBtn,
    kCheckBox1,
};

// "Confirm the code".
enum CodeConfirmId : int { kPromptLbl = 301, kCodeField, kOkBtn, kCancelBtn };
} // namespace tessarin::win32
