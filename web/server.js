// Serves one folder's files on 127.0.0.1, and nothing outside it; and, under a mount's prefix,
// files of one kind from another folder (make web: the built images, the examples' wiring files).
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { resolve, sep, extname } from 'node:path';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.map': 'application/json',
  '.uf2': 'application/octet-stream',
  '.json': 'application/json',
};

// The file a URL path names inside `root`, or null when it would leave it (../, %2e%2e, a
// backslash, a NUL).
export function fileFor(root, urlPath) {
  let path;
  try {
    path = decodeURIComponent(urlPath.split('?')[0]);
  } catch {
    return null;
  }
  if (path.includes('\0') || path.includes('\\')) return null;
  if (path.endsWith('/')) path += 'index.html';
  const base = resolve(root);
  const file = resolve(base, '.' + path);
  return file.startsWith(base + sep) ? file : null;
}

// The file a URL path names: in a mount's folder (only of the mount's kinds) when the path starts
// with its prefix, else in root (only the page's own kinds).
function fileIn(root, mounts, urlPath) {
  for (const { prefix, dir, kinds } of mounts) {
    if (!urlPath.startsWith(prefix)) continue;
    const file = fileFor(dir, urlPath.slice(prefix.length - 1));
    return file && kinds.includes(extname(file)) ? file : null;
  }
  const file = fileFor(root, urlPath);
  return file && !['.uf2', '.json'].includes(extname(file)) ? file : null;
}

// Resolves to { server, url } once it listens (port 0: any free port). mounts:
// [{ prefix: '/fw/', dir, kinds: ['.uf2'] }].
export function serve(root, port = 0, mounts = []) {
  const server = createServer(async (req, res) => {
    const file = req.method === 'GET' || req.method === 'HEAD' ? fileIn(root, mounts, req.url) : null;
    const type = file && TYPES[extname(file)];
    let body = null;
    if (type) body = await readFile(file).catch(() => null);
    if (!body) {
      res.writeHead(file ? 404 : 400, { 'content-type': 'text/plain' }).end(file ? 'not found\n' : 'bad path\n');
      return;
    }
    // The page asks nothing of the network: say so to the browser too.
    res.writeHead(200, {
      'content-type': type,
      'cache-control': 'no-store',
      'content-security-policy': "default-src 'self'; worker-src 'self'; style-src 'self'; img-src 'self' data:",
    });
    res.end(req.method === 'HEAD' ? undefined : body);
  });
  return new Promise((ok, fail) => {
    server.once('error', fail);
    server.listen(port, '127.0.0.1', () => ok({ server, url: `http://127.0.0.1:${server.address().port}/` }));
  });
}
