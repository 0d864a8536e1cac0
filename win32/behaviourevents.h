// What the user does in the Win32 window, handed to the shared behaviour, which decides what it
// means and draws the outcome back through the window's port.
#pragma once

#include "ui/mainbehaviour.h"
#include "win32/mainevents.h"

namespace tessarin::win32 {

class TMainForm;

class BehaviourEvents final : public MainEvents
{
public:
    BehaviourEvents(TMainForm& form, ui::MainBehaviour& behaviour)
        : m_form(form)
        , m_behaviour(behaviour)
    {
    }

    void convertClicked() override { m_behaviour.convert(); }
    void deconvertClicked() override { m_behaviour.deconvert(); }
    void fileDialogClosed(std::optional<std::string> path) override { m_behaviour.fileChosen(path); }
    void folderButtonClicked() override { m_behaviour.chooseFolder(); }
    void codeChanged() override { m_behaviour.codeOrLockingChanged(); }
    void lockingBoxClicked() override { m_behaviour.codeOrLockingChanged(); }
    void helpButtonClicked(bool down) override;
    void helpKeyPressed() override { m_behaviour.toggleHelp(); }
    void stopClicked() override { m_behaviour.stop(); }
    void closeRequested() override { m_behaviour.close(); }
    void pathsGiven(const std::vector<std::string>& paths) override;

private:
    TMainForm& m_form;
    ui::MainBehaviour& m_behaviour;
};

} // namespace tessarin::win32
