// Amberslope — passive program equalizer simulated at circuit level.
// Copyright (C) 2026 Hesko. GPL-3.0-or-later.
#include "clap/ClapHostContext.h"

#include <algorithm>
#include <functional>

namespace hesko::clap
{
namespace
{
// A menu the host describes item by item, as a JUCE menu; each item it can carry out goes back to the
// host with its target when chosen.
class MenuBuilder
{
public:
    MenuBuilder(const clap_host_t& hostIn, const clap_host_context_menu_t& menusIn,
                clap_context_menu_target_t targetIn)
        : host(hostIn), menus(menusIn), target(targetIn)
    {
    }
    // The builder hands the host `this` as its context, so a copy would still point at the
    // original; copying is therefore deleted.
    MenuBuilder(const MenuBuilder&) = delete;
    MenuBuilder& operator=(const MenuBuilder&) = delete;

    // The host calls the two static functions below through this table, and they find this object
    // again through `ctx`.
    const clap_context_menu_builder_t builder{this, addItem, supports};

    // The whole menu; sub-menus the host left open are closed where they stand.
    juce::PopupMenu take()
    {
        // Each pass folds the innermost open level into its parent. Level 0 is the top menu and is
        // never folded; with two sub-menus left open, three levels become one.
        while (levels.size() > 1)
            endSubMenu();
        return std::move(levels.front().menu);
    }

private:
    struct Level
    {
        juce::PopupMenu menu;
        juce::String label;
        bool enabled = true;
    };
    // A host's nesting, bounded: a menu is read by a person.
    static constexpr std::size_t deepest = 8;

    static MenuBuilder& of(const clap_context_menu_builder_t* builder)
    {
        return *static_cast<MenuBuilder*>(builder->ctx);
    }
    static bool CLAP_ABI addItem(const clap_context_menu_builder_t* builder,
                                 clap_context_menu_item_kind_t kind, const void* data)
    {
        // A null builder is refused. Otherwise the host learns whether the item was taken.
        return builder != nullptr && of(builder).add(kind, data);
    }
    static bool CLAP_ABI supports(const clap_context_menu_builder_t*, clap_context_menu_item_kind_t kind)
    {
        // The item kinds run from ENTRY (0) to TITLE (5) in the enum and the kind is unsigned, so
        // this accepts exactly those six.
        return kind <= CLAP_CONTEXT_MENU_ITEM_TITLE;
    }
    static juce::String text(const char* utf8)
    {
        return utf8 != nullptr ? juce::String::fromUTF8(utf8) : juce::String();
    }

    // The returned callback holds pointers to the host and its menu table, plus copies of the
    // target and action id. It runs only when the JUCE item is chosen, so the host and table must
    // still exist then.
    std::function<void()> perform(clap_id action) const
    {
        return [host = &host, menus = &menus, target = target, action]
        { menus->perform(host, &target, action); };
    }

    void endSubMenu()
    {
        // The level is moved out before `pop_back` destroys it, then hung on the new innermost
        // level with its own label and enabled state.
        auto inner = std::move(levels.back());
        levels.pop_back();
        levels.back().menu.addSubMenu(inner.label, inner.menu, inner.enabled);
    }

    bool add(clap_context_menu_item_kind_t kind, const void* data)
    {
        // Every item lands in the innermost open level.
        auto& menu = levels.back().menu;
        switch (kind)
        {
        case CLAP_CONTEXT_MENU_ITEM_ENTRY:
            if (const auto* entry = static_cast<const clap_context_menu_entry_t*>(data))
            {
                menu.addItem(text(entry->label), entry->is_enabled, false, perform(entry->action_id));
                return true;
            }
            return false;
        case CLAP_CONTEXT_MENU_ITEM_CHECK_ENTRY:
            if (const auto* entry = static_cast<const clap_context_menu_check_entry_t*>(data))
            {
                menu.addItem(text(entry->label), entry->is_enabled, entry->is_checked,
                             perform(entry->action_id));
                return true;
            }
            return false;
        case CLAP_CONTEXT_MENU_ITEM_SEPARATOR:
            menu.addSeparator();
            return true;
        case CLAP_CONTEXT_MENU_ITEM_BEGIN_SUBMENU:
            // With `deepest` at 8, `levels` holds the top menu plus at most seven open sub-menus.
            // The next begin is refused and does not open a level.
            if (const auto* sub = static_cast<const clap_context_menu_submenu_t*>(data);
                sub != nullptr && levels.size() < deepest)
            {
                levels.push_back({{}, text(sub->label), sub->is_enabled});
                return true;
            }
            return false;
        case CLAP_CONTEXT_MENU_ITEM_END_SUBMENU:
            // The top level cannot be ended, so an unmatched end is refused.
            if (levels.size() < 2)
                return false;
            endSubMenu();
            return true;
        case CLAP_CONTEXT_MENU_ITEM_TITLE:
            if (const auto* title = static_cast<const clap_context_menu_item_title_t*>(data))
            {
                menu.addSectionHeader(text(title->title));
                return true;
            }
            return false;
        default:
            return false;
        }
    }

    const clap_host_t& host;
    const clap_host_context_menu_t& menus;
    const clap_context_menu_target_t target;
    // The one starting level is the top menu that `take` moves out.
    std::vector<Level> levels = std::vector<Level>(1);
};

// Each request for the menu asks the host afresh for a parameter's items. Nothing is cached
// between requests.
class HostMenu final : public juce::HostProvidedContextMenu
{
public:
    HostMenu(const clap_host_t& hostIn, const clap_host_context_menu_t& menusIn, clap_id parameter)
        : host(hostIn), menus(menusIn), target{CLAP_CONTEXT_MENU_TARGET_KIND_PARAM, parameter}
    {
    }

    juce::PopupMenu getEquivalentPopupMenu() const override
    {
        MenuBuilder building(host, menus, target);
        // When the host declines to populate, an empty menu is returned.
        if (!menus.populate(&host, &target, &building.builder))
            return {};
        return building.take();
    }

    void showNativeMenu(juce::Point<int> position) const override
    {
        // `offeredBy` only guarantees `populate` and `perform`, so the pop-up functions are
        // checked here. The screen index passed is always 0.
        if (menus.can_popup != nullptr && menus.popup != nullptr && menus.can_popup(&host))
            menus.popup(&host, &target, 0, position.x, position.y);
    }

private:
    const clap_host_t& host;
    const clap_host_context_menu_t& menus;
    const clap_context_menu_target_t target;
};
} // namespace

ClapHostContext::ClapHostContext(const clap_host_t& hostIn, const clap_host_context_menu_t& menusIn,
                                 std::vector<juce::RangedAudioParameter*> parametersIn)
    : host(hostIn), menus(menusIn), parameters(std::move(parametersIn))
{
}

const clap_host_context_menu_t* ClapHostContext::offeredBy(const clap_host_t& host)
{
    if (host.get_extension == nullptr)
        return nullptr;
    // The stable id is tried before the draft one. A table missing either `populate` or `perform`
    // is passed over.
    for (const auto* id : {CLAP_EXT_CONTEXT_MENU, CLAP_EXT_CONTEXT_MENU_COMPAT})
        if (const auto* menus = static_cast<const clap_host_context_menu_t*>(host.get_extension(&host, id));
            menus != nullptr && menus->populate != nullptr && menus->perform != nullptr)
            return menus;
    return nullptr;
}

std::unique_ptr<juce::HostProvidedContextMenu>
ClapHostContext::getContextMenuForParameter(const juce::AudioProcessorParameter* parameter) const
{
    // A parameter's position in the list is its CLAP id, so the third entry gets id 2. A null or
    // unlisted parameter gets no menu.
    const auto found = std::find(parameters.begin(), parameters.end(), parameter);
    if (parameter == nullptr || found == parameters.end())
        return nullptr;
    return std::make_unique<HostMenu>(host, menus, static_cast<clap_id>(found - parameters.begin()));
}
} // namespace hesko::clap
