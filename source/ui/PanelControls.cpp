// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "ui/PanelControls.h"

#include "state/ControlLabels.h"
#include "state/ParameterTable.h"
#include "ui/PanelStyle.h"

PanelControls::PanelControls(PanelHost& hostToUse, ValueReadout& readoutToUse)
    : host(hostToUse), readout(readoutToUse)
{
    juce::Desktop::getInstance().addFocusChangeListener(this);
}

PanelControls::~PanelControls()
{
    juce::Desktop::getInstance().removeFocusChangeListener(this);
    for (auto* control : listenedTo)
        control->removeMouseListener(this);
}

void PanelControls::setPanel(juce::Component& panelToUse, const std::vector<juce::Component*>& order,
                             const std::vector<juce::Component*>& buttonsWithin)
{
    panel = &panelToUse;
    int position = 1;
    for (auto* control : order)
    {
        control->setExplicitFocusOrder(position++);
        // A part given whole (the preset bar, the compare, the settings' selector) keeps its own order.
        if (dynamic_cast<juce::Slider*>(control) == nullptr &&
            dynamic_cast<juce::ComboBox*>(control) == nullptr &&
            dynamic_cast<juce::Button*>(control) == nullptr)
            continue;
        control->setWantsKeyboardFocus(true);
        control->addKeyListener(this);
    }
    for (auto* button : buttonsWithin)
        button->addKeyListener(this);
    panel->setFocusContainerType(juce::Component::FocusContainerType::keyboardFocusContainer);
}

void PanelControls::setBound(std::vector<BoundControl> controls,
                             std::function<juce::String(const char*)> letter)
{
    bound = std::move(controls);
    letterOf = std::move(letter);
    for (const auto& [control, id] : bound)
    {
        if (auto* box = dynamic_cast<juce::ComboBox*>(control))
            describe(*box);
        if (!listenedTo.insert(control).second)
            continue;
        // Set up once per control, looking its parameter up when called: a change of the frames'
        // setting comes through a selector's own callback.
        // With its children: a selector's number is a label of its own over the body.
        control->addMouseListener(this, true);
        if (auto* knob = dynamic_cast<juce::Slider*>(control))
        {
            // Screen readers hear the read-out's text.
            knob->textFromValueFunction = [this, knob](double value)
            {
                const auto* parameterId = parameterOf(knob);
                return parameterId == nullptr
                           ? juce::String(value)
                           : hesko::control_profile::valueReadout(parameterId, static_cast<float>(value));
            };
            knob->onValueChange = [this, knob]
            {
                if (readout.getSource() == knob)
                    showReadout(knob);
            };
        }
        else if (auto* box = dynamic_cast<juce::ComboBox*>(control))
        {
            box->onChange = [this, box]
            {
                if (onSelectorChange)
                    onSelectorChange(*box);
                describe(*box);
                // A change made from the keyboard is shown like one made with the mouse.
                if (box->hasKeyboardFocus(true))
                    showReadout(box);
            };
        }
    }
}

void PanelControls::describe(juce::ComboBox& box)
{
    // A selector's items are bare numbers, as printed on the panel; screen readers hear the unit in its
    // description.
    const auto* id = parameterOf(&box);
    if (id == nullptr)
        return;
    box.setDescription(hesko::control_profile::valueReadout(id, plainValueOf(id)));
    if (readout.getSource() == &box)
        showReadout(&box);
}

float PanelControls::plainValueOf(const char* id) const
{
    // The parameter's own value: what a host set on its audio thread shows before any listener heard it.
    const auto& parameter = *host.parameterTree().getParameter(id);
    return parameter.convertFrom0to1(parameter.getValue());
}

const char* PanelControls::parameterOf(const juce::Component* control) const
{
    for (const auto& b : bound)
        if (b.control == control)
            return b.parameterId;
    return nullptr;
}

juce::Component* PanelControls::boundControlOf(juce::Component* component) const
{
    for (auto* c = component; c != nullptr && c != panel; c = c->getParentComponent())
        if (parameterOf(c) != nullptr)
            return c;
    return nullptr;
}

void PanelControls::showReadout(juce::Component* control)
{
    const auto* id = parameterOf(control);
    if (id == nullptr)
        return;
    const auto text = hesko::control_profile::valueReadout(id, plainValueOf(id));
    readout.showFor(control, (letterOf ? letterOf(id) : juce::String()) + text);
}

bool PanelControls::keyPressed(const juce::KeyPress& key, juce::Component* origin)
{
    // While a value is being typed, the keys are the field's, wherever the window system still sends
    // them (a menu that opened the field hands the keyboard back a moment later).
    if (isTyping() && origin != &entry->getField())
    {
        auto& field = entry->getField();
        field.grabKeyboardFocus();
        return field.keyPressed(key);
    }
    // Tab on the panel itself, none of its controls focused, goes into its controls from the first
    // (Shift+Tab: the last); from a control, Tab goes on as the focus order has it.
    const auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (origin == panel && key.getKeyCode() == juce::KeyPress::tabKey && panel != nullptr &&
        (focused == nullptr || !panel->isParentOf(focused)))
    {
        const auto traverser = panel->createKeyboardFocusTraverser();
        auto all = traverser->getAllComponents(panel);
        if (all.empty())
            return false;
        (key.getModifiers().isShiftDown() ? all.back() : all.front())->grabKeyboardFocus();
        return true;
    }
    const auto command = juce::ModifierKeys::commandModifier;
    if (key == juce::KeyPress('z', command, 0))
        return onUndo ? (onUndo(), true) : false;
    if (key == juce::KeyPress('z', command | juce::ModifierKeys::shiftModifier, 0) ||
        key == juce::KeyPress('y', command, 0))
        return onRedo ? (onRedo(), true) : false;
    if (key.getModifiers().isAnyModifierKeyDown())
        return false;
    const int code = key.getKeyCode();
    // Space presses a focused button or switch, as Return does.
    if (auto* button = dynamic_cast<juce::Button*>(origin);
        button != nullptr && code == juce::KeyPress::spaceKey)
    {
        button->triggerClick();
        return true;
    }
    if (code == juce::KeyPress::returnKey && parameterOf(origin) != nullptr &&
        dynamic_cast<juce::Button*>(origin) == nullptr)
    {
        typeValueInto(*origin);
        return true;
    }
    auto* knob = dynamic_cast<juce::Slider*>(origin);
    if (knob == nullptr)
        return false;
    const double range = knob->getMaximum() - knob->getMinimum();
    double step = 0.0;
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        step = 0.01 * range;
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        step = -0.01 * range;
    else if (code == juce::KeyPress::pageUpKey)
        step = 0.1 * range;
    else if (code == juce::KeyPress::pageDownKey)
        step = -0.1 * range;
    else if (code == juce::KeyPress::homeKey)
        step = knob->getMinimum() - knob->getValue();
    else if (code == juce::KeyPress::endKey)
        step = knob->getMaximum() - knob->getValue();
    else
        return false;
    const auto move = [knob, step] { knob->setValue(knob->getValue() + step, juce::sendNotificationSync); };
    asStep ? asStep(knob->getTitle(), move) : move();
    showReadout(knob);
    return true;
}

void PanelControls::typeValueInto(juce::Component& control)
{
    const auto* id = parameterOf(&control);
    const auto* row = id != nullptr ? hesko::parameters::find(id) : nullptr;
    if (row == nullptr || control.getParentComponent() == nullptr)
        return;
    // Through the control, as a move of the user's (a linked knob takes the other setting along), and
    // one step of Undo.
    auto apply = [this, safe = juce::Component::SafePointer(&control)](float plain)
    {
        const auto move = [safe, plain]
        {
            if (auto* knob = dynamic_cast<juce::Slider*>(safe.getComponent()))
                knob->setValue(plain, juce::sendNotificationSync);
            else if (auto* box = dynamic_cast<juce::ComboBox*>(safe.getComponent()))
                box->setSelectedItemIndex(juce::roundToInt(plain), juce::sendNotificationSync);
        };
        asStep&& safe != nullptr ? asStep(safe->getTitle(), move) : move();
    };
    auto& opened = ValueEntry::openOver(entry, control, *row, plainValueOf(id), apply);
    // The keyboard goes back to the control when the field closes, not to the panel's first control.
    opened.onClose = [safe = juce::Component::SafePointer(&control)]
    {
        if (safe != nullptr && safe->isShowing())
            safe->grabKeyboardFocus();
    };
}

void PanelControls::mouseDown(const juce::MouseEvent& event)
{
    auto* control = boundControlOf(event.eventComponent);
    if (control == nullptr || !event.mods.isPopupMenu())
        return;
    contextMenuFor(*control).showMenuAsync(juce::PopupMenu::Options().withTargetComponent(control));
}

juce::PopupMenu PanelControls::contextMenuFor(juce::Component& control)
{
    juce::PopupMenu menu;
    // Opened once the menu's window has gone, so that the field keeps the keyboard.
    menu.addItem(ValueEntry::menuItemText(),
                 [this, safe = juce::Component::SafePointer(&control)]
                 {
                     juce::MessageManager::callAsync(
                         [this, safe]
                         {
                             if (safe != nullptr)
                                 typeValueInto(*safe);
                         });
                 });
    if (const auto* id = parameterOf(&control); id != nullptr && hostItems)
        if (const auto fromHost = hostItems(id); fromHost.getNumItems() > 0)
        {
            menu.addSeparator();
            for (juce::PopupMenu::MenuItemIterator it(fromHost); it.next();)
                menu.addItem(it.getItem());
        }
    return menu;
}

void PanelControls::mouseEnter(const juce::MouseEvent& event)
{
    showReadout(boundControlOf(event.eventComponent));
}

void PanelControls::mouseDrag(const juce::MouseEvent& event)
{
    showReadout(boundControlOf(event.eventComponent));
}

void PanelControls::mouseExit(const juce::MouseEvent& event)
{
    // A drag that leaves the knob keeps its read-out until the button comes up; moving between a
    // selector's body and its number stays over the selector.
    auto* control = boundControlOf(event.eventComponent);
    if (control != nullptr && !event.mods.isAnyMouseButtonDown() && !control->isMouseOver(true))
        readout.hideFor(control);
}

void PanelControls::mouseUp(const juce::MouseEvent& event)
{
    auto* control = boundControlOf(event.eventComponent);
    if (control != nullptr && !control->isMouseOver(true))
        readout.hideFor(control);
}

void PanelControls::globalFocusChanged(juce::Component*)
{
    if (panel != nullptr)
        panel->repaint();
}

void PanelControls::paintFocusRing(juce::Graphics& g, float zoom) const
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (panel == nullptr || focused == nullptr || !focused->getWantsKeyboardFocus() ||
        !panel->isParentOf(focused))
        return;
    // The panel's parts are laid out at 100 % and drawn through the zoom.
    auto bounds = focused->getBounds();
    for (auto* part = focused->getParentComponent(); part != panel; part = part->getParentComponent())
        bounds += part->getPosition();
    g.addTransform(juce::AffineTransform::scale(zoom));
    panel_style::paintFocusRing(g, bounds);
}
