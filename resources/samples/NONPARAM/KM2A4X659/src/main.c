/* Sample demo project (KM2A4X659): a placeholder main loop. */
int main(void)
{
    for (;;) {
    }
}
