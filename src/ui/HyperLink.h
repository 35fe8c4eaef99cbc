#pragma once

// A label that looks and acts like a web link: link, visited and hover
// colours, underlined while the mouse is over it, a hand cursor. A click
// opens its address with the desktop's handler; a label with an empty
// address instead tells its parent, which decides what a click means.

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QTimer>

namespace svo {

class CHyperLink : public QLabel {
    Q_OBJECT
public:
    enum class Underline : int { WhileHovering = -1, Never = 0, Always = 1 };

    // Result codes of OpenLink: above kOpenSucceeded means success.
    static constexpr int kOpenSucceeded = 32;
    static constexpr int kOpenFileNotFound = 2;
    static constexpr int kOpenPathNotFound = 3;
    static constexpr int kOpenNoAssociation = 31;

    // The address starts as the text and the text as the address, whichever
    // of the two is given.
    explicit CHyperLink(const QString& text, QWidget* parent = nullptr);

    void SetLinkTarget(const QString& address);
    [[nodiscard]] const QString& LinkTarget() const { return m_strAddress; }

    void SetUnderline(Underline mode);
    void SetVisited(bool visited);
    [[nodiscard]] bool IsVisited() const { return m_bVisited; }
    [[nodiscard]] bool IsHovering() const { return m_bHovering; }
    void SetColours(const QColor& link, const QColor& visited, const QColor& hover);
    // The colour the text is drawn in now.
    [[nodiscard]] QColor TextColour() const;

    // Makes the label as large as its text in the underlined font; keeps the
    // edge (or centre) its alignment names in place.
    void FitToText();

    // Hands the address to the desktop's handler; a code above
    // kOpenSucceeded on success, else what went wrong.
    [[nodiscard]] static int OpenLink(const QString& address);
    // "Unable to open hyperlink" detail for a failed OpenLink.
    [[nodiscard]] static QString ErrorText(int code);

signals:
    // A click on a label without an address, with the label's control id;
    // delivered from the event loop, after the click has been handled.
    void ParentNotify(int controlId);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Activate();
    void CheckHover();
    void UpdateLook();

    QString m_strAddress;
    QColor m_crLink{0, 0, 238};
    QColor m_crVisited{85, 26, 139};
    QColor m_crHover{255, 0, 0};
    bool m_bHovering = false;
    bool m_bVisited = false;
    bool m_bPressed = false;
    Underline m_nUnderline = Underline::WhileHovering;
    QFont m_normalFont;
    QFont m_underlinedFont;
    QTimer m_hoverTimer;
};

} // namespace svo
