/*
 * Builds a window from a Qt Designer description with QUiLoader, then finishes it in this order:
 * separators, labels that let clicks through, pixel font sizes, panel styles from a style book,
 * popup menus and aligned layouts. bindEvents then connects each object's event properties to
 * handlers, looked up by name in a table. Failures throw Exception with a German message, for
 * example a missing file, a missing style book, an unknown handler name, or an event that a
 * component cannot carry. bindEvents needs the loaded tree, because it reads the properties that
 * the description set on each object.
 */
#include "FormLoader.h"

#include "AlignLayout.h"
#include "AniIndicator.h"
#include "EventGuard.h"
#include "Image.h"
#include "ImageControl.h"
#include "ListBox.h"
#include "Panel.h"
#include "RadioButton.h"
#include "Splitter.h"
#include "TabControl.h"
#include "TrackBar.h"

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QFont>
#include <QLabel>
#include <QMenu>
#include <QUiLoader>

namespace {

class Loader : public QUiLoader {
public:
    QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override
    {
        // The program's own kinds come first; any other class name goes to QUiLoader's own
        // widgets.
        QWidget* widget = createOwn(className, parent);
        if (!widget)
            return QUiLoader::createWidget(className, parent, name);
        // Lookups by name, such as the popup menu search below, rely on the object name set here.
        widget->setObjectName(name);
        return widget;
    }

private:
    template <class Kind>
    static QWidget* make(QWidget* parent)
    {
        return new Kind(parent);
    }

    // The program's own kinds of component, by the class name in the description.
    static QWidget* createOwn(const QString& className, QWidget* parent)
    {
        // A linear search over ten entries; make<Kind> supplies one creator function per kind.
        static const std::pair<QLatin1String, QWidget* (*)(QWidget*)> kinds[] = {
            {QLatin1String("TRadioButton"), &make<TRadioButton>},
            {QLatin1String("TTrackBar"), &make<TTrackBar>},
            {QLatin1String("TListBox"), &make<TListBox>},
            {QLatin1String("TImageControl"), &make<TImageControl>},
            {QLatin1String("TImage"), &make<TImage>},
            {QLatin1String("TAniIndicator"), &make<TAniIndicator>},
            {QLatin1String("TPanel"), &make<TPanel>},
            {QLatin1String("TSplitter"), &make<TSplitter>},
            {QLatin1String("TStyleBook"), &make<TStyleBook>},
            {QLatin1String("TTabControl"), &make<TTabControl>},
        };
        for (const auto& [name, create] : kinds) {
            if (className == name)
                return create(parent);
        }
        return nullptr;
    }
};

// An entry "-" is a separator: a plain line. The text goes too, since styles
// draw a separator's text beside the line.
void makeSeparators(QWidget* root)
{
    const auto actions = root->findChildren<QAction*>();
    for (QAction* action : actions) {
        if (action->text() == QLatin1String("-")) {
            action->setSeparator(true);
            action->setText(QString());
        }
    }
}

// A label is only text: clicks go to whatever lies below it.
void makeLabelsTransparent(QWidget* root)
{
    const auto labels = root->findChildren<QLabel*>();
    for (QLabel* label : labels)
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The layout's bounds were made for the widths of "Segoe UI". Where the
// desktop lacks it, a family with nearly the same widths stands in, chosen
// here rather than left to the font configuration, whose first pick is
// often much wider and cuts captions.
void installFontFallbacks()
{
    // The static initialiser runs once per process. The substitutions hold for every font made
    // afterwards, so they must be in place before the description is loaded.
    static const bool installed = [] {
        QFont::insertSubstitution(QStringLiteral("Segoe UI"), QStringLiteral("Liberation Sans"));
        QFont::insertSubstitution(QStringLiteral("Segoe UI Semibold"), QStringLiteral("Liberation Sans"));
        return true;
    }();
    Q_UNUSED(installed);
}

// A "FontSize" is in the units of every position and size of the
// description, pixels at 96 dpi, so the text keeps its room on the control.
void applyFontSizes(QWidget* root)
{
    const auto widgets = root->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        const QVariant size = widget->property("FontSize");
        if (!size.isValid())
            continue;
        QFont font = widget->font();
        // Pixel sizes do not follow the screen's dpi, unlike point sizes.
        font.setPixelSize(size.toInt());
        widget->setFont(font);
    }
}

void applyStyles(QWidget* root)
{
    const auto panels = root->findChildren<TPanel*>();
    for (TPanel* panel : panels) {
        if (panel->styleLookup().isEmpty())
            continue;
        // The style book is needed only once a panel asks for a style, so a window without styled
        // panels loads without one.
        const TStyleBook* book = root->findChild<TStyleBook*>();
        if (!book)
            throw Exception(QStringLiteral("Stilbuch fehlt in der Fensterbeschreibung"));
        // The id selector limits the book's style text to the panel itself: for a panel named
        // Panel1 the sheet reads "#Panel1 { … }", and its children are not matched.
        panel->setStyleSheet(QStringLiteral("#%1 { %2 }").arg(panel->objectName(), book->style(panel->styleLookup())));
    }
}

void attachPopupMenus(QWidget* root)
{
    const auto lists = root->findChildren<TListBox*>();
    for (TListBox* list : lists) {
        const QString menu = list->property("PopupMenu").toString();
        if (!menu.isEmpty())
            list->setPopupMenu(findComponent<QMenu>(root, menu));
    }
}

template <class Map>
const typename Map::mapped_type& handlerNamed(const Map& map, const QString& name)
{
    // An unknown handler name throws, so every name that the description uses must be in the
    // table.
    const auto it = map.find(name);
    if (it == map.end())
        throw Exception(QStringLiteral("Methode %1 nicht gefunden").arg(name));
    return it->second;
}

void bindNotify(QObject* object, const char* event, const std::function<void(QObject*)>& handler)
{
    // Only OnClick on an action, a list or a button, and OnChange on a track bar, are bound; any
    // other pairing throws.
    const bool onClick = qstrcmp(event, "OnClick") == 0;
    if (auto* action = qobject_cast<QAction*>(object); action && onClick) {
        // Action and button clicks run the handler inside guardedCall. The connection ends when
        // the sender, its context object, is destroyed.
        QObject::connect(action, &QAction::triggered, action, [handler, action] { guardedCall([&] { handler(action); }); });
    } else if (auto* list = qobject_cast<TListBox*>(object); list && onClick) {
        list->setOnClick([handler, list] { handler(list); });
    } else if (auto* button = qobject_cast<QAbstractButton*>(object); button && onClick) {
        QObject::connect(button, &QAbstractButton::clicked, button, [handler, button] { guardedCall([&] { handler(button); }); });
    } else if (auto* track = qobject_cast<TTrackBar*>(object); track && !onClick) {
        track->setOnChange([handler, track] { handler(track); });
    } else {
        throw Exception(QStringLiteral("Ereignis %1 an %2 wird nicht unterstützt")
                            .arg(QLatin1String(event), object->objectName()));
    }
}

} // namespace

QWidget* loadWindowDescription(const QString& path, QWidget* parent)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Fensterbeschreibung %1 fehlt").arg(path));
    installFontFallbacks();
    Loader loader;
    QWidget* root = loader.load(&file, parent);
    if (!root)
        throw Exception(QStringLiteral("Fensterbeschreibung %1: %2").arg(path, loader.errorString()));
    makeSeparators(root);
    makeLabelsTransparent(root);
    applyFontSizes(root);
    applyStyles(root);
    attachPopupMenus(root);
    // Aligned layouts run last, over the otherwise finished tree.
    installAlignLayouts(root);
    return root;
}

void bindEvents(QObject* root, const HandlerTable& table)
{
    // The root and every descendant QObject, actions included, are checked for the OnClick,
    // OnChange and OnDragDrop properties.
    auto objects = root->findChildren<QObject*>();
    objects.prepend(root);
    for (QObject* object : objects) {
        for (const char* event : {"OnClick", "OnChange"}) {
            const QString name = object->property(event).toString();
            if (!name.isEmpty())
                bindNotify(object, event, handlerNamed(table.notify, name));
        }
        const QString dropName = object->property("OnDragDrop").toString();
        if (dropName.isEmpty())
            continue;
        // Drops are supported on TImageControl only; any other object with OnDragDrop throws.
        auto* area = qobject_cast<TImageControl*>(object);
        if (!area)
            throw Exception(QStringLiteral("Ereignis OnDragDrop an %1 wird nicht unterstützt").arg(object->objectName()));
        const auto& handler = handlerNamed(table.drop, dropName);
        // Capturing by value copies the handler into the closure, so the closure does not depend
        // on the reference into the table.
        area->setOnDragDrop([handler, area](const QStringList& files) { handler(area, files); });
    }
}
