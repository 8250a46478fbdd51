'use strict';
// A page for the library's tests: zarvel.js evaluated in its own vm context whose global object plays the
// window, with just enough DOM for the bridge (elements, events, one iframe that records its navigations).
// It lives outside test/ because Node's runner treats every file under a test/ folder as a test file.

const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const assert = require('node:assert/strict');

const LIBRARY = fs.readFileSync(path.join(__dirname, '..', 'zarvel.js'), 'utf8');

// Like the DOM's Event: type and target are read-only members of the event itself.
class FakeEvent {
    #type;
    constructor(type) {
        this.#type = String(type);
        this._target = null;
    }
    get type() { return this.#type; }
    get target() { return this._target; }
}

class FakeEventTarget {
    constructor() { this._listeners = new Map(); }
    addEventListener(type, listener) {
        if (!this._listeners.has(type))
            this._listeners.set(type, []);
        this._listeners.get(type).push(listener);
    }
    removeEventListener(type, listener) {
        const listeners = this._listeners.get(type) || [];
        const index = listeners.indexOf(listener);
        if (index >= 0)
            listeners.splice(index, 1);
    }
    dispatchEvent(event, target = this) {
        event._target = target;
        for (const listener of this._listeners.get(event.type) || [])
            listener.call(target, event);
        return true;
    }
}

class FakeElement extends FakeEventTarget {
    constructor(ownerDocument, tagName) {
        super();
        this.ownerDocument = ownerDocument;
        this.tagName = tagName.toUpperCase();
        this.style = {};
        this.parentNode = null;
        this.childNodes = [];
        this._src = '';
    }
    appendChild(child) {
        if (child.parentNode)
            child.parentNode.removeChild(child);
        child.parentNode = this;
        this.childNodes.push(child);
        return child;
    }
    removeChild(child) {
        this.childNodes.splice(this.childNodes.indexOf(child), 1);
        child.parentNode = null;
        return child;
    }
    get isConnected() {
        let node = this;
        while (node.parentNode)
            node = node.parentNode;
        return node === this.ownerDocument.documentElement;
    }
    // Only an iframe that is in the document navigates, as in a browser.
    get src() { return this._src; }
    set src(url) {
        this._src = String(url);
        if (this.tagName === 'IFRAME' && this.isConnected)
            this.ownerDocument.navigations.push(this._src);
    }
}

class FakeDocument extends FakeEventTarget {
    constructor() {
        super();
        this.navigations = [];
        this.documentElement = new FakeElement(this, 'html');
        this.body = this.documentElement.appendChild(new FakeElement(this, 'body'));
    }
    createElement(tagName) { return new FakeElement(this, tagName); }
    iframes() {
        const found = [];
        const walk = (node) => node.childNodes.forEach((child) => {
            if (child.tagName === 'IFRAME')
                found.push(child);
            walk(child);
        });
        walk(this.documentElement);
        return found;
    }
}

// Loads a fresh copy of the library. `run(script)` evaluates text in the page exactly as the native side
// does, `errors` collects what the page reported with console.error.
function loadPage() {
    const document = new FakeDocument();
    const errors = [];
    const navigatorPrototype = { get geolocation() { return 'built-in'; } };
    const context = vm.createContext({
        document,
        navigator: Object.create(navigatorPrototype),
        Event: FakeEvent,
        console: { error: (...args) => errors.push(args), log() {}, warn() {} },
        setTimeout,
        clearTimeout,
    });
    const run = (script) => vm.runInContext(script, context);
    const window = run('this.window = this');
    const windowEvents = new FakeEventTarget();
    context.addEventListener = windowEvents.addEventListener.bind(windowEvents);
    context.removeEventListener = windowEvents.removeEventListener.bind(windowEvents);
    context.dispatchEvent = (event) => windowEvents.dispatchEvent(event, window);
    vm.runInContext(LIBRARY, context, { filename: 'zarvel.js' });
    return { window: context, document, errors, run, Zarvel: run('Zarvel'), EventTarget: FakeEventTarget };
}

// Resolves after the current turn and its timers of delay 0.
const nextTurn = () => new Promise((resolve) => setTimeout(resolve, 0));

// The commands queued since the last fetch, decoded.
function fetched(page) {
    return JSON.parse(page.run('Zarvel.getAndClearQueuedCommands()')).map((text) => JSON.parse(text));
}

// The one command queued since the last fetch.
function only(page) {
    const commands = fetched(page);
    assert.equal(commands.length, 1, JSON.stringify(commands));
    return commands[0];
}

// An answer script exactly as the native side writes it, with or without a cast.
function answer(id, message, { cast = null, success = true } = {}) {
    const json = JSON.stringify({ status: 1, message, keepCallback: false });
    const dispatcher = success ? 'Zarvel.callbackSuccess' : 'Zarvel.callbackError';
    return cast ? `var temp = ${cast}(${json});\n${dispatcher}('${id}',temp);` : `${dispatcher}('${id}',${json});`;
}

module.exports = { loadPage, nextTurn, fetched, only, answer };
