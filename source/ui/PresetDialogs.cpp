// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "ui/PresetDialogs.h"

namespace
{
class WindowDialogs final : public PresetDialogs
{
public:
    void askForName(juce::Component& over, const juce::String& title, const juce::String& initial,
                    std::function<void(const juce::String&)> onOk) override
    {
        auto* window = new juce::AlertWindow(title, "Name:", juce::MessageBoxIconType::NoIcon, &over);
        window->addTextEditor("name", initial);
        window->addButton("OK", 1, juce::KeyPress(juce::KeyPress::returnKey));
        window->addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));
        auto* field = window->getTextEditor("name");
        field->setSelectAllWhenFocused(true);
        window->enterModalState(true,
                                juce::ModalCallbackFunction::create(
                                    [window, onOk = std::move(onOk)](int chosen)
                                    {
                                        if (chosen == 1)
                                            onOk(window->getTextEditorContents("name"));
                                    }),
                                true);
        // The field has the keys from the start; once more when the window is mapped, for window
        // managers that hand the focus over only then.
        field->grabKeyboardFocus();
        juce::MessageManager::callAsync(
            [safe = juce::Component::SafePointer<juce::TextEditor>(field)]
            {
                if (safe != nullptr && !safe->hasKeyboardFocus(false))
                    safe->grabKeyboardFocus();
            });
    }

    void confirm(juce::Component& over, const juce::String& title, const juce::String& message,
                 const juce::String& action, std::function<void()> onYes) override
    {
        auto* window = new juce::AlertWindow(title, message, juce::MessageBoxIconType::QuestionIcon, &over);
        window->addButton(action, 1);
        window->addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));
        window->enterModalState(true,
                                juce::ModalCallbackFunction::create(
                                    [onYes = std::move(onYes)](int chosen)
                                    {
                                        if (chosen == 1)
                                            onYes();
                                    }),
                                true);
    }
};
} // namespace

std::unique_ptr<PresetDialogs> PresetDialogs::windows()
{
    return std::make_unique<WindowDialogs>();
}
