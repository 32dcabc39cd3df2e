#pragma once

#include <string>

#include "wizard/script/KxScriptModelBase.h"

namespace kx {
class CProject;
}

namespace kx::KxScript {

// What both collections share: length, item and namedItem, and element
// access by a name written as a member name (an index, or an element's
// name), which maps to the dispatch id kElementBase + index.
class CKxScriptCollection : public CKxScriptModelBase {
public:
    static constexpr DISPID kElementBase = 5000;

    HRESULT GetIDsOfNames(const IID& iid, const char* const* names, std::uint32_t count, LCID lcid,
                          DISPID* ids) override;
    HRESULT Invoke(DISPID id, const IID& iid, LCID lcid, std::uint16_t flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* exception, std::uint32_t* argumentError) override;
    SCRIPTMEMBERTABLE GetDispatchTable() const override { return MemberTable(); }
    static SCRIPTMEMBERTABLE MemberTable();

protected:
    CKxScriptCollection(CKxObjectModelFactory& factory, CProject* project)
        : CKxScriptModelBase(factory), project_(project)
    {
    }

    // Whether the collection's elements can be reached at all.
    virtual bool IsValid() const = 0;
    // The number of elements as the project's value methods give it.
    virtual HRESULT CountByValue(std::int32_t& count) const = 0;
    // The number of elements in the model now.
    virtual int Count() const = 0;
    virtual const std::string& NameOf(int index) const = 0;
    // The factory's object of an element.
    virtual IDispatch* Element(int index) = 0;

    CProject* project_;

private:
    HRESULT length(DISPPARAMS* params, VARIANT* result);
    HRESULT item(DISPPARAMS* params, VARIANT* result);
    HRESULT namedItem(DISPPARAMS* params, VARIANT* result);
    // The highest index bearing the name (exactly), or -1.
    int FindByName(std::string_view name) const;

    static const SCRIPTMEMBER kMembers[];
};

// The project's parts.
class CKxScriptPartsCollection : public CKxScriptCollection {
public:
    CKxScriptPartsCollection(CKxObjectModelFactory& factory, CProject* project);

private:
    bool IsValid() const override;
    HRESULT CountByValue(std::int32_t& count) const override;
    int Count() const override;
    const std::string& NameOf(int index) const override;
    IDispatch* Element(int index) override;
};

// The operations of one part, found by its serial number: the collection
// ends with its part.
class CKxScriptOperationsCollection : public CKxScriptCollection {
public:
    CKxScriptOperationsCollection(CKxObjectModelFactory& factory, CProject* project, Part* part);

    // The part while it is in the project, else null.
    Part* LivePart() const;
    bool AnswersTo(const Part* part) const;

private:
    bool IsValid() const override;
    HRESULT CountByValue(std::int32_t& count) const override;
    int Count() const override;
    const std::string& NameOf(int index) const override;
    IDispatch* Element(int index) override;

    std::uint64_t partSerial_;
};

} // namespace kx::KxScript
