// A small client of the W3C WebDriver protocol over HTTP, enough to play the game in WebKitGTK:
// Debian's WebKitWebDriver starts the MiniBrowser that libwebkit2gtk-4.1-0 installs, with
// --automation, and the tests talk to it through these calls alone (a session, navigation, scripts,
// screenshots, and the mouse and keys as input actions). No client from npm: the few endpoints the
// tests use are plain JSON over HTTP, and WebKit's driver speaks nothing else (no BiDi).
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';

// The MiniBrowser of Debian's libwebkit2gtk-4.1-0, in the library folder of the machine's
// architecture (x86_64-linux-gnu, aarch64-linux-gnu, …).
export function findMiniBrowser() {
  for (const folder of fs.readdirSync('/usr/lib')) {
    const candidate = path.join('/usr/lib', folder, 'webkit2gtk-4.1', 'MiniBrowser');
    if (fs.existsSync(candidate)) return candidate;
  }
  throw new Error('no WebKitGTK MiniBrowser under /usr/lib/*/webkit2gtk-4.1/: run ' +
                  'scripts/setup.sh test (it installs webkit2gtk-driver and libwebkit2gtk-4.1-0)');
}

async function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const {port} = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Starts WebKitWebDriver on a free port of 127.0.0.1 with `env` added to its environment (the
// browser it starts inherits it) and resolves to {url, close()} once it answers.
export async function startDriver(env = {}) {
  const port = await freePort();
  const child = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'],
                      {stdio: ['ignore', 'ignore', 'pipe'], env: {...process.env, ...env}});
  let errors = '';
  child.stderr.on('data', (chunk) => { errors += chunk; });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const url = `http://127.0.0.1:${port}`;
  for (let tries = 0; ; ++tries) {
    if (child.exitCode !== null) throw new Error(`WebKitWebDriver ended at once: ${errors}`);
    try {
      const response = await fetch(`${url}/status`);
      if (response.ok) break;
    } catch {
      // not listening yet
    }
    if (tries > 400) {
      child.kill('SIGKILL');
      throw new Error(`WebKitWebDriver did not answer on port ${port}: ${errors}`);
    }
    await new Promise((done) => setTimeout(done, 50));
  }
  return {
    url,
    close: async () => {
      if (child.exitCode === null) {
        child.kill('SIGTERM');
        const late = setTimeout(() => child.kill('SIGKILL'), 5000);
        await exited;
        clearTimeout(late);
      }
    },
  };
}

// One WebDriver session. Every call resolves to the command's value or throws with the driver's
// error and message.
export class WebDriverSession {
  constructor(driverUrl, id) {
    this.base = `${driverUrl}/session/${id}`;
    this.driverUrl = driverUrl;
    this.id = id;
  }

  static async create(driverUrl, capabilities) {
    const value = await command('POST', `${driverUrl}/session`, {capabilities: {alwaysMatch:
                                                                                  capabilities}});
    const session = new WebDriverSession(driverUrl, value.sessionId);
    session.capabilities = value.capabilities;
    return session;
  }

  call(method, path, body) {
    return command(method, `${this.base}${path}`, body);
  }

  navigate(url) { return this.call('POST', '/url', {url}); }
  setTimeouts(timeouts) { return this.call('POST', '/timeouts', timeouts); }
  setWindowRect(rect) { return this.call('POST', '/window/rect', rect); }
  // The viewport as a PNG.
  async screenshot() {
    return Buffer.from(await this.call('GET', '/screenshot'), 'base64');
  }
  // Runs `source`, the body of a function, with `args`, and returns what it returns.
  executeSync(source, args = []) {
    return this.call('POST', '/execute/sync', {script: source, args});
  }
  // Runs `source`, the body of a function, with `args`; its last argument is a function to call
  // with the result.
  executeAsync(source, args = []) {
    return this.call('POST', '/execute/async', {script: source, args});
  }
  performActions(actions) { return this.call('POST', '/actions', {actions}); }
  releaseActions() { return this.call('DELETE', '/actions'); }
  async end() {
    await command('DELETE', this.base).catch(() => {});
  }
}

async function command(method, url, body) {
  const response = await fetch(url, {
    method,
    headers: body === undefined ? {} : {'Content-Type': 'application/json; charset=utf-8'},
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  let answer;
  try {
    answer = JSON.parse(text);
  } catch {
    throw new Error(`WebDriver ${method} ${url}: HTTP ${response.status}: ${text.slice(0, 200)}`);
  }
  if (!response.ok || answer?.value?.error) {
    const {error, message} = answer?.value ?? {};
    throw new Error(`WebDriver ${method} ${new URL(url).pathname.replace(/^\/session\/[^/]+/, '')
                    }: ${error ?? response.status}: ${message ?? text.slice(0, 200)}`);
  }
  return answer.value;
}
