/* Sample demo project (KM2B4X687): a placeholder main loop. */
int main(void)
{
    for (;;) {
    }
}
