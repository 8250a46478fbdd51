// Typings for contacts.js (the user's address book). Reference it after zarvel.d.ts:
// /// <reference path="zarvel.d.ts" />
// /// <reference path="contacts.d.ts" />

declare class ContactError {
    constructor(code?: number);
    /** One of the constants below. */
    code: number | null;
    static readonly UNKNOWN_ERROR: 0;
    static readonly INVALID_ARGUMENT_ERROR: 1;
    static readonly TIMEOUT_ERROR: 2;
    static readonly PENDING_OPERATION_ERROR: 3;
    static readonly IO_ERROR: 4;
    static readonly NOT_SUPPORTED_ERROR: 5;
    static readonly PERMISSION_DENIED_ERROR: 20;
}

declare class ContactName {
    constructor(formatted?: string, familyName?: string, givenName?: string, middle?: string, prefix?: string,
        suffix?: string);
    formatted: string | null;
    familyName: string | null;
    givenName: string | null;
    middleName: string | null;
    honorificPrefix: string | null;
    honorificSuffix: string | null;
}

/** A phone number, e-mail address, URL, instant-message name or photo. */
declare class ContactField {
    constructor(type?: string, value?: string, pref?: boolean);
    /** The entry's id in the address book: give it back to change or (with value "") delete that entry. */
    id: number | null;
    /** "home", "work", "mobile", "fax", "pager", "other", an IM service ("aim", ...) or "url" for photos. */
    type: string | null;
    value: string | null;
    pref: boolean | string;
}

declare class ContactAddress {
    constructor(pref?: boolean, type?: string, formatted?: string, streetAddress?: string, locality?: string,
        region?: string, postalCode?: string, country?: string);
    id: number | null;
    pref: boolean | string;
    type: string | null;
    formatted: string | null;
    streetAddress: string | null;
    locality: string | null;
    region: string | null;
    postalCode: string | null;
    country: string | null;
}

declare class ContactOrganization {
    constructor(pref?: boolean, type?: string, name?: string, department?: string, title?: string);
    id?: number | null;
    pref: boolean | string;
    type: string | null;
    name: string | null;
    department: string | null;
    title: string | null;
}

declare class ContactFindOptions {
    constructor(filter?: string, multiple?: boolean);
    /** Searched for (ignoring case and accents) in the fields the find names; "" finds without matching. */
    filter: string;
    /** All matches, or only the first. */
    multiple: boolean;
}

interface ContactProperties {
    id?: number | null;
    displayName?: string | null;
    name?: ContactName | Partial<ContactName> | null;
    nickname?: string | null;
    phoneNumbers?: Array<ContactField | Partial<ContactField>> | null;
    emails?: Array<ContactField | Partial<ContactField>> | null;
    addresses?: Array<ContactAddress | Partial<ContactAddress>> | null;
    ims?: Array<ContactField | Partial<ContactField>> | null;
    organizations?: Array<ContactOrganization | Partial<ContactOrganization>> | null;
    birthday?: Date | number | null;
    note?: string | null;
    /** Photos to store are given by URL (a file in the app's folders, or http/https); found photos are paths. */
    photos?: Array<ContactField | Partial<ContactField>> | null;
    categories?: Array<ContactField | Partial<ContactField>> | null;
    urls?: Array<ContactField | Partial<ContactField>> | null;
}

declare class Contact implements ContactProperties {
    constructor(id?: number | null, displayName?: string | null, name?: ContactName | null, nickname?: string | null,
        phoneNumbers?: ContactField[] | null, emails?: ContactField[] | null, addresses?: ContactAddress[] | null,
        ims?: ContactField[] | null, organizations?: ContactOrganization[] | null, birthday?: Date | null,
        note?: string | null, photos?: ContactField[] | null, categories?: ContactField[] | null,
        urls?: ContactField[] | null);
    id: number | null;
    displayName: string | null;
    name: ContactName | Partial<ContactName> | null;
    nickname: string | null;
    phoneNumbers: Array<ContactField | Partial<ContactField>> | null;
    emails: Array<ContactField | Partial<ContactField>> | null;
    addresses: Array<ContactAddress | Partial<ContactAddress>> | null;
    ims: Array<ContactField | Partial<ContactField>> | null;
    organizations: Array<ContactOrganization | Partial<ContactOrganization>> | null;
    birthday: Date | number | null;
    note: string | null;
    photos: Array<ContactField | Partial<ContactField>> | null;
    categories: Array<ContactField | Partial<ContactField>> | null;
    urls: Array<ContactField | Partial<ContactField>> | null;

    /** Stores the contact (new, or the stored one of the same id) and answers the stored contact. */
    save(success: (contact: Contact) => void, error?: ((error: ContactError) => void) | null): void;
    save(): Promise<Contact>;
    /** Deletes the stored contact of this id. */
    remove(success: (contact: Contact) => void, error?: ((error: ContactError) => void) | null): void;
    remove(): Promise<Contact>;
    /** A copy without the contact's and its entries' ids, to save as a new contact. */
    clone(): Contact;
}

interface ZarvelContacts {
    /** A contact that is not stored yet. */
    create(properties?: ContactProperties): Contact;
    /**
     * Finds contacts. `fields` names the members returned and searched ("name", "name.givenName",
     * "phoneNumbers", ...; ["*"] for the default set). Without a filter: the first contact, or all of them
     * with `multiple`.
     */
    find(fields: string[], success: (contacts: Contact[]) => void, error?: ((error: ContactError) => void) | null,
        options?: ContactFindOptions | { filter?: string; multiple?: boolean } | null): void;
    find(fields: string[], success?: null, error?: null,
        options?: ContactFindOptions | { filter?: string; multiple?: boolean } | null): Promise<Contact[]>;
    /** Opens the new-contact form; answers the new contact's id, -1 when cancelled. */
    newContactUI(success: (id: number) => void): void;
    newContactUI(): Promise<number>;
    /** Opens the people picker; answers the picked id, -1 for none. */
    chooseContact(success: (id: number) => void, options?: { allowsEditing?: boolean } | null): void;
    chooseContact(success?: null, options?: { allowsEditing?: boolean } | null): Promise<number>;
    /** Shows the person's card; answers only an unknown id (ContactError.UNKNOWN_ERROR). */
    displayContact(id: number, error?: ((error: ContactError) => void) | null,
        options?: { allowsEditing?: boolean } | null): void;
}

interface Navigator {
    readonly contacts: ZarvelContacts;
}
