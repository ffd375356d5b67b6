/*
 * Builds the main window from a loaded window description and wires it up. The constructor looks
 * up every named component into its member, installs the menu bar and the described widget, sizes
 * the window, and connects the described events to member handlers through a name-keyed table. It
 * then hands both picture areas a loader backed by the picture store, registers itself as the main
 * window, and runs FormCreate last, which reads the output folder setting.
 */
#include "Unit1.h"

#include "Application.h"
#include "Desktop.h"
#include "EventGuard.h"
#include "FileOps.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

// Filled by FormCreate from the settings file, and kept only when it names an existing folder.
QString ausgabeverzeichnis;

namespace {
const QString kDescription = QStringLiteral(":/Form1.ui");
const QString kSlogan = QStringLiteral("Sag nein zu Rassismus  -Di no al racismo - Diga não ao racismo - Non au racisme");

// Points the member at the component of that name; its kind is the member's type.
template <class T>
void findInto(const QObject* root, T*& member, const QString& name)
{
    member = findComponent<T>(root, name);
}
} // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent)
{
    Form1 = loadWindowDescription(kDescription, this);
    // Must come before anything below that uses a component, such as setMenuBar and
    // setCentralWidget, or they get null pointers.
    findComponents();
    setMenuBar(MainMenu1);
    setCentralWidget(Form1);
    setWindowTitle(Form1->windowTitle());
    // The menu bar's hint is added so the described area keeps its height under the menu: a
    // 800x600 description with a 24-pixel menu gives 800x624.
    resize(Form1->size().width(), Form1->size().height() + MainMenu1->sizeHint().height());
    bindEvents(Form1, handlers());
    loadPicturesOffTheWindow();
    Application::setMainWindow(this);
    // Runs last, so the components, event bindings, picture loaders and main-window registration
    // are all in place before it.
    FormCreate(this);
}

void TForm1::FormCreate(QObject*)
{
    // Both picture areas start out showing ImageControl3's bitmap.
    ImageControl1->SetBitmap(ImageControl3->Bitmap());
    ImageControl2->SetBitmap(ImageControl3->Bitmap());
    // An unreadable settings file must not keep the window from opening:
    // the user sees why and starts without an output folder.
    guardedCall([] { ausgabeverzeichnis = read_ini(); });
    // Any path that is not an existing folder is dropped, so later code sees either an existing
    // folder or an empty string.
    if (!DirectoryExists(ausgabeverzeichnis))
        ausgabeverzeichnis.clear();
    // Replaces the title taken from the description in the constructor.
    setWindowTitle(kSlogan);
}

void TForm1::loadPicturesOffTheWindow()
{
    // Captures this, so decoding runs through pictureStore, whose waits go through windowWait.
    const auto loader = [this](const QString& path, const QSize& screen) {
        return pictureStore.decodeForDisplay(path, screen);
    };
    ImageControl1->SetLoader(loader);
    ImageControl2->SetLoader(loader);
}

void TForm1::MenuItem9Click(QObject*)
{
    close();
}

void TForm1::findComponents()
{
    const QObject* root = Form1;
// The member's own name is stringized as the lookup key, so each member must carry the same name
// as its component in the description.
#define FIND(member) findInto(root, member, QStringLiteral(#member))
    FIND(TabControl1);
    FIND(TabItem1);
    FIND(ImageControl1);
    FIND(Splitter1);
    FIND(Panel1);
    FIND(TrackBar1);
    FIND(Label1);
    FIND(Button1);
    FIND(RadioButton3);
    FIND(RadioButton4);
    FIND(RadioButton5);
    FIND(RadioButton6);
    FIND(RadioButton7);
    FIND(RadioButton8);
    FIND(Label4);
    FIND(Label5);
    FIND(Panel4);
    FIND(RadioButton9);
    FIND(dest);
    FIND(source);
    FIND(Image1);
    FIND(ImageControl3);
    FIND(ListBox1);
    FIND(AniIndicator2);
    FIND(TabItem2);
    FIND(Panel2);
    FIND(Edit1);
    FIND(Label2);
    FIND(RadioButton1);
    FIND(RadioButton2);
    FIND(Button2);
    FIND(Button5);
    FIND(Edit2);
    FIND(Label3);
    FIND(Splitter2);
    FIND(ImageControl2);
    FIND(Panel3);
    FIND(Button4);
    FIND(Button3);
    FIND(ListBox2);
    FIND(AniIndicator1);
    FIND(PopupMenu1);
    FIND(MenuItem1);
    FIND(MenuItem2);
    FIND(MenuItem3);
    FIND(MenuItem4);
    FIND(MenuItem5);
    FIND(MainMenu1);
    FIND(MenuItem6);
    FIND(MenuItem7);
    FIND(MenuItem8);
    FIND(MenuItem9);
    FIND(MenuItem10);
    FIND(MenuItem11);
    FIND(StyleBook2);
#undef FIND
}

HandlerTable TForm1::handlers()
{
    using Notify = void (TForm1::*)(QObject*);
    using Drop = void (TForm1::*)(QObject*, const TDragObject&, const QPointF&);
    const std::pair<const char*, Notify> notify[] = {
        {"MenuItem9Click", &TForm1::MenuItem9Click},
        {"ListBox1Click", &TForm1::ListBox1Click},
        {"TrackBar1Change", &TForm1::TrackBar1Change},
        {"RadioButton3Click", &TForm1::RadioButton3Click},
        {"RadioButton4Click", &TForm1::RadioButton4Click},
        {"RadioButton5Click", &TForm1::RadioButton5Click},
        {"RadioButton6Click", &TForm1::RadioButton6Click},
        {"RadioButton7Click", &TForm1::RadioButton7Click},
        {"MenuItem7Click", &TForm1::MenuItem7Click},
        {"Button1Click", &TForm1::Button1Click},
        {"ListBox2Click", &TForm1::ListBox2Click},
        {"Button3Click", &TForm1::Button3Click},
        {"Button4Click", &TForm1::Button4Click},
        {"Button5Click", &TForm1::Button5Click},
        {"MenuItem1Click", &TForm1::MenuItem1Click},
        {"MenuItem2Click", &TForm1::MenuItem2Click},
        {"MenuItem3Click", &TForm1::MenuItem3Click},
        {"MenuItem5Click", &TForm1::MenuItem5Click},
        {"Button2Click", &TForm1::Button2Click},
        {"MenuItem11Click", &TForm1::MenuItem11Click},
    };
    const std::pair<const char*, Drop> drop[] = {
        {"ImageControl1DragDrop", &TForm1::ImageControl1DragDrop},
        {"ImageControl2DragDrop", &TForm1::ImageControl2DragDrop},
    };
    HandlerTable table;
    for (const auto& [name, method] : notify)
        table.notify[QLatin1String(name)] = [this, method = method](QObject* sender) { (this->*method)(sender); };
    for (const auto& [name, method] : drop) {
        // The table supplies only the dropped files, so each drop handler gets them wrapped in a
        // TDragObject and always a default point of (0,0).
        table.drop[QLatin1String(name)] = [this, method = method](QObject* sender, const QStringList& files) {
            (this->*method)(sender, TDragObject{files}, QPointF());
        };
    }
    return table;
}
