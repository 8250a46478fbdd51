'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { loadPage, fetched } = require('../test-support/page.js');

const CONTACTS = fs.readFileSync(path.join(__dirname, '..', 'contacts.js'), 'utf8');

function loadContactsPage() {
    const page = loadPage();
    vm.runInContext(CONTACTS, page.window, { filename: 'contacts.js' });
    return page;
}

// The native side's answer script, with or without a cast, exactly as it writes it.
function answer(page, { callbackId, success = true, status = 1, message, cast }) {
    const json = JSON.stringify({ status, message, keepCallback: false });
    const dispatcher = success ? 'Zarvel.callbackSuccess' : 'Zarvel.callbackError';
    page.run(cast ? `var temp = ${cast}(${json});\n${dispatcher}('${callbackId}',temp);`
        : `${dispatcher}('${callbackId}',${json});`);
}

test('find queues a search with the fields and find options', () => {
    const cases = [
        ['navigator.contacts.find(["*"], function () {})', { fields: ['*'], findOptions: null }],
        ['navigator.contacts.find(["name"], function () {}, null, new ContactFindOptions("an", true))',
            { fields: ['name'], findOptions: { filter: 'an', multiple: true } }],
        ['navigator.contacts.find([], function () {}, null, {})', { fields: [], findOptions: { filter: '', multiple: false } }],
    ];
    for (const [script, options] of cases) {
        const page = loadContactsPage();
        page.run(script);
        const [command] = fetched(page);
        assert.equal(command.className, 'com.zarvel.contacts', script);
        assert.equal(command.methodName, 'search', script);
        assert.deepEqual(command.options, options, script);
    }
});

test('found contacts arrive as Contact objects with birthdays as dates', () => {
    const page = loadContactsPage();
    page.run(`var seen = null;
        navigator.contacts.find(["*"], function (list) { seen = list; });`);
    const [command] = fetched(page);
    answer(page, { callbackId: command.arguments[0], cast: 'navigator.contacts._findCallback',
        message: [{ id: 3, nickname: 'Al', birthday: 86400000 }] });
    assert.equal(page.run('seen[0] instanceof Contact'), true);
    assert.equal(page.run('seen[0].birthday instanceof Date && seen[0].birthday.toISOString()'),
        '1970-01-02T00:00:00.000Z');
    assert.equal(page.run('typeof seen[0].save'), 'function');
});

test('a call without callbacks returns a Promise that the answer settles', async () => {
    const page = loadContactsPage();
    page.run(`var found = navigator.contacts.find(["name"]);
        var saved = navigator.contacts.create({ nickname: "N" }).save();
        var picked = navigator.contacts.chooseContact();`);
    const [find, save, choose] = fetched(page);
    answer(page, { callbackId: find.arguments[0], cast: 'navigator.contacts._findCallback', message: [] });
    answer(page, { callbackId: save.arguments[0], success: false, status: 9, message: 4,
        cast: 'navigator.contacts._errCallback' });
    answer(page, { callbackId: choose.arguments[0], message: -1 });
    assert.equal(JSON.stringify(await page.run('found')), '[]');
    await assert.rejects(page.run('saved'), (error) => error.code === 4 && error.constructor.name === 'ContactError');
    assert.equal(await page.run('picked'), -1);
});

test('save sends plain JSON with the birthday in milliseconds and takes the stored id', () => {
    const page = loadContactsPage();
    page.run(`var contact = navigator.contacts.create({ name: new ContactName(null, "Lee", "Ann"),
            birthday: new Date(Date.UTC(2000, 0, 1)), phoneNumbers: [new ContactField("home", "555")] });
        var stored = null;
        contact.save(function (c) { stored = c; });`);
    const [command] = fetched(page);
    assert.equal(command.methodName, 'save');
    assert.equal(command.options.contact.birthday, 946684800000);
    assert.deepEqual(command.options.contact.phoneNumbers, [{ id: null, type: 'home', value: '555', pref: false }]);
    answer(page, { callbackId: command.arguments[0], cast: 'navigator.contacts._contactCallback',
        message: { id: 12, name: { givenName: 'Ann' } } });
    assert.equal(page.run('contact.id'), 12);
    assert.equal(page.run('stored instanceof Contact && stored.name.givenName'), 'Ann');
});

test('remove and the screens queue their actions; displayContact answers only unknown ids', () => {
    const page = loadContactsPage();
    page.run(`var errors = [];
        var contact = navigator.contacts.create({ id: 5 });
        contact.remove(function () {}, function () {});
        navigator.contacts.newContactUI(function () {});
        navigator.contacts.chooseContact(function () {}, { allowsEditing: true });
        navigator.contacts.displayContact(9, function (e) { errors.push(e); });`);
    const [remove, create, choose, display] = fetched(page);
    assert.deepEqual([remove.methodName, create.methodName, choose.methodName, display.methodName],
        ['remove', 'newContact', 'chooseContact', 'displayContact']);
    assert.equal(remove.options.contact.id, 5);
    assert.deepEqual(choose.options, { allowsEditing: 'true' });
    assert.deepEqual(display.arguments.slice(1), [9]);
    answer(page, { callbackId: display.arguments[0], success: false, message: 0 });
    assert.equal(page.run('errors[0] instanceof ContactError && errors[0].code'), 0);
});

test('clone drops the contact id and every entry id', () => {
    const page = loadContactsPage();
    const copy = JSON.parse(page.run(`JSON.stringify(navigator.contacts.create({ id: 4, nickname: "N",
        emails: [{ id: 2, value: "a@b.c" }] }).clone())`));
    assert.equal(copy.id, null);
    assert.equal(copy.nickname, 'N');
    assert.deepEqual(copy.emails, [{ id: null, value: 'a@b.c' }]);
});

test('bad arguments are refused before anything is queued', () => {
    for (const script of ['navigator.contacts.find("name", function () {})',
        'navigator.contacts.find(["name"], 5)', 'navigator.contacts.chooseContact("x")']) {
        const page = loadContactsPage();
        assert.throws(() => page.run(script), /TypeError|must be/, script);
        assert.deepEqual(fetched(page), [], script);
    }
});
