#pragma once
// CFilterConditionsDlg: the "Filter Conditions" dialog, one statement at most
// on the line's event ("[Filter Event]") and on each listed field of a log
// format. The format is the one a filter view gives, or, over a result's
// capture set, the format of the stream chosen in the filter drop-down (with
// the fields that a mapping rule rewrites shown as text for a select over
// mapped values). Each statement is edited in the Statement Edit dialog. It
// edits a working copy of the caller's FilterConditions and copies it back
// on OK; Cancel keeps the statements of before. GUI thread only.

#include "console/filters/FilterConditions.h"

#include <QDialog>

#include <memory>
#include <string>

class CaptureSet;
class QComboBox;
class QTableWidget;

class CFilterConditionsDlg : public QDialog {
    Q_OBJECT
public:
    enum { IDD = 477 };
    // Purpose of a select over mapped values (the fields' values are texts).
    enum { PURPOSE_MAPPED = 3 };

    // `conditions` (not owned) keeps the statements between openings.
    CFilterConditionsDlg(QWidget* parent, const std::string& filterName, FilterConditions& conditions);
    ~CFilterConditionsDlg() override;

    // The format whose fields are listed (not owned), given by a filter view.
    void SetFormat(const LogFormat* format) { m_format = format; }
    // The result whose streams' formats the drop-down offers (not owned),
    // given by the query view instead of a format.
    void SetCaptureSet(const CaptureSet* set) { m_captureSet = set; }
    // The mode of the apply dialog that opens it; PURPOSE_MAPPED lists mapped
    // fields as text, asking for `source`.
    void SetMode(int mode) { m_mode = mode; }
    void SetSourceName(const std::string& source) { m_sourceName = source; }
    int Mode() const { return m_mode; }
    void ClearStatements() { m_conditions.ClearStatements(); }
    FilterConditions& Conditions() { return m_conditions; }
    // The filter selected when the fields were listed.
    const std::string& ChosenFilterName() const { return m_filterName; }

    // Lists the fields and runs the dialog: QDialog::Accepted after OK.
    int DoModal();

    // Controls, for tests.
    QTableWidget* FieldList() const { return m_list; }
    QComboBox* FilterBox() const { return m_filter; }

public slots:
    void OnSetStatement();
    void OnResetStatement();
    void OnResetAll();

protected:
    void accept() override;

private:
    void FillFilters();
    void FillFields();
    void ShowMark(int row);
    int SelectedRow() const;

    std::string m_filterName;
    FilterConditions& m_conditions;
    FilterConditions m_work;
    bool m_haveWork = false;
    const LogFormat* m_format = nullptr;
    const CaptureSet* m_captureSet = nullptr;
    std::string m_sourceName;
    int m_mode = 1;
    QComboBox* m_filter;
    QTableWidget* m_list;
};
