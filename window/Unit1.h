#pragma once
// The main window and the free routines of its module.

#include "AniIndicator.h"
#include "FormLoader.h"
#include "Image.h"
#include "ImageControl.h"
#include "ListBox.h"
#include "Panel.h"
#include "PictureStore.h"
#include "RadioButton.h"
#include "Settings.h"
#include "Splitter.h"
#include "Strings.h"
#include "TabControl.h"
#include "TrackBar.h"
#include "WindowWait.h"

#include <QMainWindow>
#include <QPointF>
#include <QString>
#include <QStringList>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;

// The drop record handed to the drop handlers.
struct TDragObject {
    QStringList Files;
};

// The output folder: an absolute path, normally ending in "/", or empty.
extern QString ausgabeverzeichnis;

// The file's size in bytes; throws EFOpenError when it cannot be opened.
qint64 GetFileSize(const QString& path);
// Sorts the texts ascending by UTF-16 code unit, in place.
void BubbleSort(TStrings& list);
// Hands the URL to the desktop; the result is dropped.
void OpenLinkInDefaultBrowser(const QString& url);

class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    // Builds the window from its description and runs FormCreate.
    explicit TForm1(QWidget* parent = nullptr);

    // Components, named as in the window description.
    QWidget* Form1 = nullptr;
    TTabControl* TabControl1 = nullptr;
    QWidget* TabItem1 = nullptr;
    TImageControl* ImageControl1 = nullptr;
    TSplitter* Splitter1 = nullptr;
    TPanel* Panel1 = nullptr;
    TTrackBar* TrackBar1 = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* Button1 = nullptr;
    TRadioButton* RadioButton3 = nullptr;
    TRadioButton* RadioButton4 = nullptr;
    TRadioButton* RadioButton5 = nullptr;
    TRadioButton* RadioButton6 = nullptr;
    TRadioButton* RadioButton7 = nullptr;
    TRadioButton* RadioButton8 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    TPanel* Panel4 = nullptr;
    TRadioButton* RadioButton9 = nullptr;
    TImage* dest = nullptr;
    TImage* source = nullptr;
    TImage* Image1 = nullptr;
    TImageControl* ImageControl3 = nullptr;
    TListBox* ListBox1 = nullptr;
    TAniIndicator* AniIndicator2 = nullptr;
    QWidget* TabItem2 = nullptr;
    TPanel* Panel2 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLabel* Label2 = nullptr;
    TRadioButton* RadioButton1 = nullptr;
    TRadioButton* RadioButton2 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button5 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QLabel* Label3 = nullptr;
    TSplitter* Splitter2 = nullptr;
    TImageControl* ImageControl2 = nullptr;
    TPanel* Panel3 = nullptr;
    QPushButton* Button4 = nullptr;
    QPushButton* Button3 = nullptr;
    TListBox* ListBox2 = nullptr;
    TAniIndicator* AniIndicator1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* MenuItem1 = nullptr;
    QAction* MenuItem2 = nullptr;
    QAction* MenuItem3 = nullptr;
    QAction* MenuItem4 = nullptr;
    QAction* MenuItem5 = nullptr;
    QMenuBar* MainMenu1 = nullptr;
    QMenu* MenuItem6 = nullptr;
    QAction* MenuItem7 = nullptr;
    QAction* MenuItem8 = nullptr;
    QAction* MenuItem9 = nullptr;
    QMenu* MenuItem10 = nullptr;
    QAction* MenuItem11 = nullptr;
    TStyleBook* StyleBook2 = nullptr;

    // Where the window waits for its pictures' workers, handling its events.
    WindowWait windowWait;
    // Decoded pictures of the shrink tab, kept so that a file is decoded once.
    PictureStore pictureStore{[this](const QFuture<void>& work) { windowWait(work); }};

    // Window creation and close.
    void FormCreate(QObject* Sender);
    void MenuItem9Click(QObject* Sender);

    // Shrink list, output width and preview.
    void ImageControl1DragDrop(QObject* Sender, const TDragObject& Data, const QPointF& Point);
    void ListBox1Click(QObject* Sender);
    void TrackBar1Change(QObject* Sender);
    void RadioButton3Click(QObject* Sender);
    void RadioButton4Click(QObject* Sender);
    void RadioButton5Click(QObject* Sender);
    void RadioButton6Click(QObject* Sender);
    void RadioButton7Click(QObject* Sender);

    // Output folder.
    void MenuItem7Click(QObject* Sender);
    void save_ausgabeverzeichnisClick(QObject* Sender);

    // Shrink run.
    void Button1Click(QObject* Sender);
    // The run's own preview of the selected entry: drawn even when the run
    // started inside another preview, since the run saves what it draws.
    void previewForRun(QObject* Sender);

    // Rename list.
    void ImageControl2DragDrop(QObject* Sender, const TDragObject& Data, const QPointF& Point);
    void ListBox2Click(QObject* Sender);
    void Button3Click(QObject* Sender);
    void Button4Click(QObject* Sender);
    void Button5Click(QObject* Sender);
    void MenuItem1Click(QObject* Sender);
    void MenuItem2Click(QObject* Sender);
    void MenuItem3Click(QObject* Sender);
    void MenuItem5Click(QObject* Sender);

    // Rename run.
    void Button2Click(QObject* Sender);

    // Sponsoring link.
    void MenuItem11Click(QObject* Sender);

private:
    void findComponents();
    HandlerTable handlers();
    void drawPreview();
    // Pictures of the picture areas are decoded on the store's thread.
    void loadPicturesOffTheWindow();

    // A run in progress refuses what would change its list under it.
    bool m_shrinkRunning = false;
    bool m_renameRunning = false;
    // The preview being drawn, and a newer request that came meanwhile.
    bool m_previewDrawing = false;
    bool m_previewAgain = false;
    bool m_previewForRun = false;
};
