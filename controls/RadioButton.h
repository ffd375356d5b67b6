#pragma once
// A radio button of the window-wide group: checking one unchecks every other
// radio button of the window with the same group name (compared ignoring
// case; no name equals no name). None checked is possible.

#include <QRadioButton>

class TRadioButton : public QRadioButton {
    Q_OBJECT
    Q_PROPERTY(QString GroupName READ groupName WRITE setGroupName)

public:
    explicit TRadioButton(QWidget* parent = nullptr);

    QString groupName() const { return m_groupName; }
    void setGroupName(const QString& name) { m_groupName = name; }

protected:
    // A click on a checked button leaves it checked.
    void nextCheckState() override;
    // Space on a checked button does nothing at all.
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void uncheckOthers();

    QString m_groupName;
};
