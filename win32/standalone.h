// The window's answers to the user while the shared behaviour is not attached: the help toggle,
// the file and folder dialogs putting their target in the caption, and closing. It decides
// nothing else (no enable rule, no run): Convert and Deconvert do nothing here.
#pragma once

#include "win32/mainevents.h"

namespace tessarin::win32 {

class TMainForm;

class StandaloneEvents final : public MainEvents
{
public:
    explicit StandaloneEvents(TMainForm& form)
        : m_form(form)
    {
    }

    void convertClicked() override { }
    void deconvertClicked() override { }
    void fileDialogClosed(std::optional<std::string> path) override;
    void folderButtonClicked() override;
    void codeChanged() override { }
    void lockingBoxClicked() override { }
    void helpButtonClicked(bool down) override;
    void helpKeyPressed() override;
    void stopClicked() override { }
    void closeRequested() override;
    void pathsGiven(const std::vector<std::string>& paths) override;

private:
    TMainForm& m_form;
};

} // namespace tessarin::win32
