#pragma once
// CSummaryDlg: the "Summary" dialog over one stream of a capture set: the
// stream's fields, a function with its parameters, the tuples to compute.
// Generate builds the tuple set and ends with Accepted; Save builds it, runs
// the analysis and keeps the result as a named saved summary
// (SummarySaveJob), then ends with Rejected so that the caller does not run
// it again. A saved summary chosen in the Name list brings its tuples; a
// result of this capture shown unsaved in the summaries view, which either
// rewrites, is asked about first. GUI thread only.

#include "console/results/SummaryDialogModel.h"
#include "console/results/TupleList.h"

#include <QDialog>

#include <memory>

class CaptureSet;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

class CSummaryDlg : public QDialog {
    Q_OBJECT
public:
    CSummaryDlg(CaptureSet& set, bool mapped, int streamIndex, QWidget* parent = nullptr);
    ~CSummaryDlg() override;

    const TupleList& GetTuples() const { return m_tuples; }
    int GetStreamIndex() const { return m_streamIndex; }

    void OnAdd();
    void OnAddAll();
    void OnRemove();
    void OnRemoveAll();
    void OnGenerate();
    void OnSave();
    // A saved summary chosen in the Name list: its tuples are added.
    void OnChooseSaved(int index);

    QComboBox* NameBox() const { return m_name; }
    QLabel* FilterText() const { return m_filter; }
    QLineEdit* CommentEdit() const { return m_comment; }
    QTreeWidget* FieldList() const { return m_fields; }
    QTreeWidget* TupleListCtrl() const { return m_tupleList; }
    QComboBox* FunctionBox() const { return m_function; }
    QLineEdit* ParameterEdit(int i) const { return m_paramEdits[i]; }

private:
    void FillFieldList();
    void FillTupleList();
    void OnFunctionChange();
    bool Report(const SummaryDialogModel::Outcome& outcome);
    // True when no unsaved result of this capture is shown, or the user lets
    // this summary replace it.
    bool MayReplaceUnsavedResult();
    std::vector<std::string> ParameterTexts() const;

    CaptureSet& m_set;
    int m_streamIndex;
    bool m_mapped;
    std::unique_ptr<SummaryDialogModel> m_model;
    TupleList m_tuples;

    QComboBox* m_name;
    QLineEdit* m_comment;
    QLabel* m_filter;
    QTreeWidget* m_fields;
    QComboBox* m_function;
    QLabel* m_paramLabels[4];
    QLineEdit* m_paramEdits[4];
    QTreeWidget* m_tupleList;
};
